// The page's touches reach the app, and the app's touch markers are drawn over the page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { answerOf, exec, openApp, withAppAndBrowser } from "./support/harness.mjs";

async function markerCentres(page) {
  return page.$$eval("#quilvorenta-scene .quilvorenta-marker", (images) =>
    images.map((img) => {
      const box = img.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    })
  );
}

// A round trip after a touch: the scene that the touch changed is sent before the answer.
const settle = (page) => exec(page, "SendCommand", "send", ["getRate"]);

test("a touch shows a marker that follows it and goes when it ends", { timeout: 90000 }, () =>
  withAppAndBrowser({}, async ({ app, page }) => {
    const view = await openApp(page, app);
    await view.locator("#touch-pad").scrollIntoViewIfNeeded();
    const pad = await view.locator("#touch-pad").boundingBox();
    const x = Math.round(pad.x + pad.width / 2);
    const y = Math.round(pad.y + pad.height / 2);

    // With the indicator off, a touch leaves no mark.
    await page.mouse.move(x, y);
    await page.mouse.down();
    await settle(page);
    assert.deepEqual(await markerCentres(page), []);
    await page.mouse.up();

    await view.click("#show-touches");
    await answerOf(view, "answer-showTouches", "setShowTouches");

    await page.mouse.move(x, y);
    await page.mouse.down();
    const marker = page.locator("#quilvorenta-scene .quilvorenta-marker");
    await marker.first().waitFor();
    assert.deepEqual(await markerCentres(page), [{ x, y }]);
    // It shows the app's own marker picture, half transparent.
    await page.waitForFunction(() => {
      const img = document.querySelector("#quilvorenta-scene .quilvorenta-marker");
      return img && img.complete && img.naturalWidth > 0;
    });
    assert.equal(await marker.first().evaluate((img) => img.style.opacity), "0.5");

    await page.mouse.move(x + 40, y + 10);
    await page.waitForFunction(
      ([tx, ty]) => {
        const img = document.querySelector("#quilvorenta-scene .quilvorenta-marker");
        if (!img) return false;
        const box = img.getBoundingClientRect();
        return box.left + box.width / 2 === tx && box.top + box.height / 2 === ty;
      },
      [x + 40, y + 10]
    );

    await page.mouse.up();
    await marker.first().waitFor({ state: "detached", timeout: 10000 });
  })
);
