// A page outlives its app: it reconnects when the app is back and delivers, once, the call made
// while it was away.
import assert from "node:assert/strict";
import { readdir, readFile, rm } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { exec, openApp, openBrowser, startApp, tempFolder } from "./support/harness.mjs";

test("the page reconnects to a restarted app and sends a waiting call once", { timeout: 90000 }, async () => {
  const dataDir = await tempFolder("qv-e2e-reconnect-");
  const browser = await openBrowser();
  const page = browser.page;
  let app = await startApp({ dataDir });
  try {
    const view = await openApp(page, app);
    const port = app.port;
    const picture = (await page.screenshot({ clip: { x: 0, y: 0, width: 32, height: 32 } })).toString("base64");

    assert.equal((await app.stop()).code, 0);
    await view.locator('#connection[data-state="disconnected"]').waitFor({ timeout: 10000 });
    const waiting = exec(page, "PhotoAlbumSaver", "saveImageDataToLibrary", [picture]);

    app = await startApp({ dataDir, args: ["--port", String(port)] });
    assert.equal((await waiting).status, "ok");
    await view.locator('#connection[data-state="connected"]').waitFor();
    // A call sent twice would have saved two pictures.
    assert.deepEqual(await exec(page, "SendCommand", "send", ["getRate"]), { status: "ok", message: "0" });
    const saved = (await readdir(path.join(dataDir, "Photos"))).filter((name) => name.endsWith(".png"));
    assert.equal(saved.length, 1);

    // What let the page back in is not on disk: the data folder holds no browser's session key.
    const sessions = (await browser.context.cookies()).filter((cookie) => cookie.name.startsWith("quilvorenta_session"));
    assert.equal(sessions.length, 1);
    for (const name of await readdir(dataDir, { recursive: true })) {
      const stored = await readFile(path.join(dataDir, name)).catch(() => Buffer.alloc(0));
      assert.ok(!stored.includes(sessions[0].value), `${name} holds the session key`);
    }
  } finally {
    await browser.close();
    await app.stop();
    await rm(dataDir, { recursive: true, force: true });
  }
});
