// The browser window shows the simulated screen: the page in a frame of the screen's size in points,
// centred and scaled to fit the window, with what the app draws over it and touches taken in it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { answerOf, openApp, withAppAndBrowser } from "./support/harness.mjs";

const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1, `${what}: ${a} is not ${b}`);

async function screenBox(page) {
  return page.locator("#quilvorenta-screen").boundingBox();
}

// Touches the middle of the touch pad and answers where the pointer was and where the marker is.
async function tapAndFindMarker(page, view) {
  await view.click("#show-touches");
  await answerOf(view, "answer-showTouches", "setShowTouches");
  await view.locator("#touch-pad").scrollIntoViewIfNeeded();
  const pad = await view.locator("#touch-pad").boundingBox();
  const pointer = { x: pad.x + pad.width / 2, y: pad.y + pad.height / 2 };
  await page.mouse.move(pointer.x, pointer.y);
  await page.mouse.down();
  const marker = page.locator("#quilvorenta-scene .quilvorenta-marker").first();
  await marker.waitFor();
  const box = await marker.boundingBox();
  await page.mouse.up();
  return { pointer, marker: { x: box.x + box.width / 2, y: box.y + box.height / 2 } };
}

const windows = [
  // Shorter than the screen: scaled to fit the height, centred across.
  { window: { width: 1280, height: 720 }, scaled: true },
  // Smaller than the screen both ways.
  { window: { width: 300, height: 500 }, scaled: true },
  // Room to spare: the screen at its own size, in the middle.
  { window: { width: 1000, height: 1000 }, scaled: false },
];

for (const c of windows) {
  test(`a ${c.window.width}x${c.window.height} window frames the 390x844 screen`, { timeout: 90000 }, () =>
    withAppAndBrowser({ viewport: c.window, args: ["--ad-dismiss-after", "600"] }, async ({ app, page }) => {
      const view = await openApp(page, app);
      const screen = await screenBox(page);
      const scale = screen.width / 390;
      near(screen.height, 844 * scale, "height follows the width");
      if (c.scaled) assert.ok(scale < 1, `scale ${scale}`);
      else assert.equal(scale, 1);
      assert.ok(screen.x >= 0 && screen.y >= 0, "wholly in the window");
      assert.ok(screen.x + screen.width <= c.window.width && screen.y + screen.height <= c.window.height);
      near(screen.x * 2 + screen.width, c.window.width, "centred across");
      near(screen.y * 2 + screen.height, c.window.height, "centred down");
      // The page lays out at the screen's size, whatever the window's.
      assert.deepEqual(await view.evaluate(() => [innerWidth, innerHeight]), [390, 844]);

      const { pointer, marker } = await tapAndFindMarker(page, view);
      near(marker.x, pointer.x, "marker x");
      near(marker.y, pointer.y, "marker y");

      await view.click("#createBanner"); // bottom centre, the screen's width
      const banner = page.locator("#quilvorenta-banner");
      await banner.waitFor({ state: "visible" });
      const box = await banner.boundingBox();
      near(box.x, screen.x, "banner left");
      near(box.width, screen.width, "banner width");
      near(box.height, 50 * scale, "banner height");
      assert.ok(box.y >= screen.y + screen.height / 2, `banner at ${box.y}`);
      assert.ok(box.y + box.height <= screen.y + screen.height + 0.5, "the banner lies wholly in the screen");
    })
  );
}

test("the frame turns with the screen", { timeout: 90000 }, () =>
  withAppAndBrowser({ viewport: { width: 1280, height: 720 } }, async ({ app, page }) => {
    const view = await openApp(page, app);
    // The device turns as its orientation sensor would say, over a socket of the page's own.
    await page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const socket = new WebSocket(`ws://${location.host}/quilvorenta/bridge`);
          socket.onopen = () => {
            socket.send(JSON.stringify({ type: "orientation", value: "landscape" }));
            socket.close();
            resolve();
          };
          socket.onerror = reject;
        })
    );
    await page.waitForFunction(() => document.getElementById("quilvorenta-screen").dataset.width === "844");
    const screen = await screenBox(page);
    near(screen.width / screen.height, 844 / 390, "landscape");
    await view.waitForFunction(() => innerWidth === 844 && innerHeight === 390);
  })
);

test("at 320 points wide the settings fields show their whole hints", { timeout: 90000 }, () =>
  withAppAndBrowser({ args: ["--screen", "320x568"] }, async ({ app, page }) => {
    const view = await openApp(page, app);
    const cut = await view.$$eval(".setting input[placeholder]", (inputs) => {
      const context = document.createElement("canvas").getContext("2d");
      return inputs
        .map((input) => {
          const style = getComputedStyle(input);
          context.font = style.font;
          const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          return { id: input.id, room, needs: context.measureText(input.placeholder).width };
        })
        .filter((field) => field.needs > field.room);
    });
    assert.deepEqual(cut, []);
  })
);
