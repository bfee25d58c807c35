// Ads as the page sees them: events in the log and the ad drawn over the page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { answerOf, openApp, withAppAndBrowser } from "./support/harness.mjs";

// Full-screen ads stay until the user closes them.
const args = ["--ad-dismiss-after", "600"];

function adEvent(view, name, adType) {
  return view.locator(`#ad-events li[data-event="${name}"][data-ad-type^="${adType}"]`).first();
}

test("a banner loads, shows over the page, hides and goes", { timeout: 90000 }, () =>
  withAppAndBrowser({ args }, async ({ app, page }) => {
    const view = await openApp(page, app);
    await view.click("#createBanner"); // smart banner, bottom centre, over the page, shown when loaded
    await adEvent(view, "onAdLoaded", "banner").waitFor({ timeout: 10000 });
    assert.equal(await adEvent(view, "onAdLoaded", "banner").getAttribute("data-ad-type"), "banner,50");

    const banner = page.locator("#quilvorenta-banner");
    await banner.waitFor({ state: "visible" });
    const box = await banner.boundingBox();
    const screen = await page.locator("#quilvorenta-screen").boundingBox();
    assert.equal(box.x, screen.x);
    assert.equal(box.width, screen.width);
    assert.equal(box.height, 50);
    const top = box.y - screen.y;
    assert.ok(top > screen.height / 2 && top + box.height <= screen.height, `banner at y=${top}`);

    await view.click("#hideBanner");
    await banner.waitFor({ state: "hidden" });
    await view.click("#removeBanner");
    await banner.waitFor({ state: "detached" });
  })
);

test("an interstitial is prepared, shown, and closed by the user", { timeout: 90000 }, () =>
  withAppAndBrowser({ args }, async ({ app, page }) => {
    const view = await openApp(page, app);
    await view.click("#prepareInterstitial"); // not shown when loaded
    await adEvent(view, "onAdLoaded", "interstitial").waitFor({ timeout: 10000 });
    await view.click("#isInterstitialReady");
    assert.deepEqual(await answerOf(view, "answer-interstitial", "isInterstitialReady"), { status: "ok", text: '"true"' });

    await view.click("#showInterstitial");
    const overlay = page.locator('#quilvorenta-presented-ad[data-kind="interstitial"]');
    await overlay.waitFor({ state: "visible" });
    await adEvent(view, "onAdPresent", "interstitial").waitFor();

    await page.click("#quilvorenta-close-ad");
    await overlay.waitFor({ state: "detached" });
    await adEvent(view, "onAdDismiss", "interstitial").waitFor();
  })
);
