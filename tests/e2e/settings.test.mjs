// Settings made from the page are answered, and kept across a page reload and an app restart.
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { test } from "node:test";
import { answerOf, openApp, tempFolder, withAppAndBrowser } from "./support/harness.mjs";

async function setThroughPage(page, name, command, text) {
  await page.fill(`#value-${name}`, text);
  await page.click(`#${command}`);
  assert.deepEqual(await answerOf(page, `answer-${name}`, command), { status: "ok", text: '""' });
}

async function getThroughPage(page, name, command) {
  await page.click(`#${command}`);
  return answerOf(page, `answer-${name}`, command);
}

test("a setting made in the page survives a reload and a restart of the app", { timeout: 120000 }, async () => {
  const dataDir = await tempFolder("qv-e2e-settings-");
  try {
    await withAppAndBrowser({ dataDir }, async ({ app, page }) => {
      await openApp(page, app);
      await setThroughPage(page, "favColors", "setFavColors", "teal,#123456");
      await setThroughPage(page, "fontIndex", "setFontIndex", " -3px");
      // A reload opens a new socket to the same app.
      await page.reload();
      await page.waitForFunction(() => window.quilvorenta.connected);
      assert.deepEqual(await getThroughPage(page, "favColors", "getFavColors"), { status: "ok", text: '"teal,#123456"' });
    });
    await withAppAndBrowser({ dataDir }, async ({ app, page }) => {
      await openApp(page, app);
      assert.deepEqual(await getThroughPage(page, "favColors", "getFavColors"), { status: "ok", text: '"teal,#123456"' });
      assert.deepEqual(await getThroughPage(page, "fontIndex", "getFontIndex"), { status: "ok", text: '"-3"' });
      assert.deepEqual(await getThroughPage(page, "qt", "getQT"), { status: "ok", text: "null" });
    });
  } finally {
    await rm(dataDir, { recursive: true, force: true });
  }
});
