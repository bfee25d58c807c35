// A picture picked in the page lands in the app's photo album, pixel for pixel.
import assert from "node:assert/strict";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { answerOf, openApp, withAppAndBrowser } from "./support/harness.mjs";

// The RGBA pixels of a PNG, decoded by the browser.
function pixelsOf(page, png) {
  return page.evaluate(async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + base64)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return { width: bitmap.width, height: bitmap.height, rgba: Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data) };
  }, png.toString("base64"));
}

test("a picked picture is saved to the album", { timeout: 90000 }, () =>
  withAppAndBrowser({}, async ({ app, page }) => {
    const view = await openApp(page, app);
    // A piece of the page with text and colours in it.
    const screen = await page.locator("#quilvorenta-screen").boundingBox();
    const picture = await page.screenshot({ clip: { x: screen.x, y: screen.y, width: 64, height: 48 } });
    await view.setInputFiles("#picture-file", { name: "shot.png", mimeType: "image/png", buffer: picture });
    await view.click("#save-picture");
    assert.equal((await answerOf(view, "answer-picture", "saveImageDataToLibrary")).status, "ok");

    const album = path.join(app.dataDir, "Photos");
    const saved = (await readdir(album)).filter((name) => name.endsWith(".png"));
    assert.equal(saved.length, 1);
    const bytes = await readFile(path.join(album, saved[0]));
    const [want, got] = [await pixelsOf(page, picture), await pixelsOf(page, bytes)];
    assert.equal(got.width, 64);
    assert.equal(got.height, 48);
    assert.ok(new Set(want.rgba).size > 2, "the picture is not of one colour");
    assert.deepEqual(got.rgba, want.rgba);
  })
);
