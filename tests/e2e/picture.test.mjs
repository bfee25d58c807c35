// A picture picked in the page lands in the app's photo album.
import assert from "node:assert/strict";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { answerOf, openApp, withAppAndBrowser } from "./support/harness.mjs";

test("a picked picture is saved to the album", { timeout: 90000 }, () =>
  withAppAndBrowser({}, async ({ app, page }) => {
    await openApp(page, app);
    const picture = await page.screenshot({ clip: { x: 0, y: 0, width: 64, height: 48 } });
    await page.setInputFiles("#picture-file", { name: "shot.png", mimeType: "image/png", buffer: picture });
    await page.click("#save-picture");
    assert.equal((await answerOf(page, "answer-picture", "saveImageDataToLibrary")).status, "ok");

    const album = path.join(app.dataDir, "Photos");
    const saved = (await readdir(album)).filter((name) => name.endsWith(".png"));
    assert.equal(saved.length, 1);
    const bytes = await readFile(path.join(album, saved[0]));
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  })
);
