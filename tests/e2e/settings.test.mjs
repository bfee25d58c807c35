// Settings made from the page are answered, and kept across a page reload and an app restart; the
// controls that mirror the app's state show it when the page loads.
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { test } from "node:test";
import { answerOf, appPage, openApp, tempFolder, withAppAndBrowser } from "./support/harness.mjs";

async function setThroughPage(view, name, command, text) {
  await view.fill(`#value-${name}`, text);
  await view.click(`#${command}`);
  assert.deepEqual(await answerOf(view, `answer-${name}`, command), { status: "ok", text: '""' });
}

async function getThroughPage(view, name, command) {
  await view.click(`#${command}`);
  return answerOf(view, `answer-${name}`, command);
}

// The value a field shows once the page has read the app's settings.
async function shownValue(view, name, expected) {
  await view.waitForFunction(([id, text]) => document.getElementById(id).value === text, [`value-${name}`, expected]);
  return view.inputValue(`#value-${name}`);
}

test("a setting made in the page survives a reload and a restart of the app", { timeout: 120000 }, async () => {
  const dataDir = await tempFolder("qv-e2e-settings-");
  try {
    await withAppAndBrowser({ dataDir }, async ({ app, page }) => {
      let view = await openApp(page, app);
      await setThroughPage(view, "favColors", "setFavColors", "teal,#123456");
      await setThroughPage(view, "fontIndex", "setFontIndex", " -3px");
      // A reload opens a new socket to the same app.
      await page.reload();
      view = await appPage(page);
      assert.equal(await shownValue(view, "favColors", "teal,#123456"), "teal,#123456");
      assert.deepEqual(await getThroughPage(view, "favColors", "getFavColors"), { status: "ok", text: '"teal,#123456"' });
    });
    await withAppAndBrowser({ dataDir }, async ({ app, page }) => {
      const view = await openApp(page, app);
      assert.equal(await shownValue(view, "fontIndex", "-3"), "-3");
      assert.equal(await view.inputValue("#value-qt"), "", "an unset text shows its hint");
      assert.deepEqual(await getThroughPage(view, "favColors", "getFavColors"), { status: "ok", text: '"teal,#123456"' });
      assert.deepEqual(await getThroughPage(view, "fontIndex", "getFontIndex"), { status: "ok", text: '"-3"' });
      assert.deepEqual(await getThroughPage(view, "qt", "getQT"), { status: "ok", text: "null" });
    });
  } finally {
    await rm(dataDir, { recursive: true, force: true });
  }
});

test("the touch switch shows the app's state after a reload", { timeout: 90000 }, () =>
  withAppAndBrowser({}, async ({ app, page }) => {
    let view = await openApp(page, app);
    assert.equal(await view.isChecked("#show-touches"), false);
    await view.click("#show-touches");
    await answerOf(view, "answer-showTouches", "setShowTouches");

    await page.reload();
    view = await appPage(page);
    assert.equal(await view.isChecked("#show-touches"), true);
    // And the app does mark touches, as the box says.
    await view.locator("#touch-pad").scrollIntoViewIfNeeded();
    const pad = await view.locator("#touch-pad").boundingBox();
    await page.mouse.move(pad.x + 20, pad.y + 20);
    await page.mouse.down();
    await page.locator("#quilvorenta-scene .quilvorenta-marker").first().waitFor();
    await page.mouse.up();
  })
);
