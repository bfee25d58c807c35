// Ads as the page sees them: events in the log and the ad drawn over the page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { answerOf, openApp, withAppAndBrowser } from "./support/harness.mjs";

// Full-screen ads stay until the user closes them.
const args = ["--ad-dismiss-after", "600"];

function adEvent(page, name, adType) {
  return page.locator(`#ad-events li[data-event="${name}"][data-ad-type^="${adType}"]`).first();
}

test("a banner loads, shows over the page, hides and goes", { timeout: 90000 }, () =>
  withAppAndBrowser({ args }, async ({ app, page }) => {
    await openApp(page, app);
    await page.click("#createBanner"); // smart banner, bottom centre, over the page, shown when loaded
    await adEvent(page, "onAdLoaded", "banner").waitFor({ timeout: 10000 });
    assert.equal(await adEvent(page, "onAdLoaded", "banner").getAttribute("data-ad-type"), "banner,50");

    const banner = page.locator("#quilvorenta-banner");
    await banner.waitFor({ state: "visible" });
    const box = await banner.boundingBox();
    const screen = page.viewportSize();
    assert.equal(box.width, screen.width);
    assert.equal(box.height, 50);
    assert.ok(box.y > screen.height / 2 && box.y + box.height <= screen.height, `banner at y=${box.y}`);

    await page.click("#hideBanner");
    await banner.waitFor({ state: "hidden" });
    await page.click("#removeBanner");
    await banner.waitFor({ state: "detached" });
  })
);

test("an interstitial is prepared, shown, and closed by the user", { timeout: 90000 }, () =>
  withAppAndBrowser({ args }, async ({ app, page }) => {
    await openApp(page, app);
    await page.click("#prepareInterstitial"); // not shown when loaded
    await adEvent(page, "onAdLoaded", "interstitial").waitFor({ timeout: 10000 });
    await page.click("#isInterstitialReady");
    assert.deepEqual(await answerOf(page, "answer-interstitial", "isInterstitialReady"), { status: "ok", text: '"true"' });

    await page.click("#showInterstitial");
    const overlay = page.locator('#quilvorenta-presented-ad[data-kind="interstitial"]');
    await overlay.waitFor({ state: "visible" });
    await adEvent(page, "onAdPresent", "interstitial").waitFor();

    await page.click("#quilvorenta-close-ad");
    await overlay.waitFor({ state: "detached" });
    await adEvent(page, "onAdDismiss", "interstitial").waitFor();
  })
);
