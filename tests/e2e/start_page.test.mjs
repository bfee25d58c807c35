// The start page follows the simulated screen's width, whichever page the browser opens first.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openApp, withAppAndBrowser } from "./support/harness.mjs";

const cases = [
  { screen: "767.9x1024", viewport: { width: 768, height: 1024 }, page: "indexPhone.html", other: "index.html", layout: "layout-phone" },
  { screen: "1024x768", viewport: { width: 1024, height: 768 }, page: "index.html", other: "indexPhone.html", layout: "layout-wide" },
];

for (const c of cases) {
  test(`a ${c.screen} screen starts on ${c.page}`, { timeout: 90000 }, () =>
    withAppAndBrowser({ args: ["--screen", c.screen], viewport: c.viewport }, async ({ app, page }) => {
      const view = await openApp(page, app, "/");
      assert.equal(new URL(page.url()).pathname, `/${c.page}`);
      assert.equal(await view.locator("body").getAttribute("class"), c.layout);

      // The other page is led to the start page the web view loaded.
      await page.goto(new URL(c.other, app.url).href);
      await page.waitForURL((url) => url.pathname === `/${c.page}`, { timeout: 10000 });
    })
  );
}
