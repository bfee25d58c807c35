// Only the app's own pages may use the bridge, and nothing outside the web content is served.
import assert from "node:assert/strict";
import { cp, rm, symlink } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { openApp, rawGet, sessionCookie, startApp, tempFolder, withAppAndBrowser } from "./support/harness.mjs";

const bundledWww = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../www");

// Another local user's web server on a port of its own; it notes the Cookie header of each request.
async function foreignServer(received = []) {
  const foreign = http.createServer((request, response) => {
    received.push(request.headers.cookie ?? "");
    response.setHeader("Content-Type", "text/html");
    response.end("<!doctype html><title>elsewhere</title>");
  });
  await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));
  return foreign;
}

test("a page from another origin cannot open the bridge", { timeout: 90000 }, async () => {
  const foreign = await foreignServer();
  try {
    await withAppAndBrowser({}, async ({ app, page }) => {
      // The browser has been on the app's page, so it holds the page's key.
      await openApp(page, app);
      await page.goto(`http://127.0.0.1:${foreign.address().port}/`);
      const outcome = await page.evaluate(
        (appHost) =>
          new Promise((resolve) => {
            const socket = new WebSocket(`ws://${appHost}/quilvorenta/bridge`);
            socket.onopen = () => resolve("opened");
            socket.onclose = () => resolve("refused");
          }),
        app.host
      );
      assert.equal(outcome, "refused");
    });
  } finally {
    foreign.close();
  }
});

test("no path leads outside the web content", { timeout: 60000 }, async () => {
  const www = await tempFolder("qv-e2e-www-");
  await cp(bundledWww, www, { recursive: true });
  await symlink("/etc/passwd", path.join(www, "passwd.txt"));
  const app = await startApp({ args: ["--www", www] });
  try {
    const cookie = await sessionCookie(app);
    for (const pathName of [
      "/../../../../etc/passwd",
      "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
      "/css/..%2f..%2f..%2f..%2f..%2fetc%2fpasswd",
      "/passwd.txt",
    ]) {
      const answer = await rawGet(app.port, pathName, undefined, cookie);
      assert.ok([403, 404].includes(answer.status), `${pathName} answered ${answer.status}`);
      assert.ok(!answer.body.includes("root:"), pathName);
    }
    assert.equal((await rawGet(app.port, "/index.html", undefined, cookie)).status, 200);
    assert.equal((await rawGet(app.port, "/index.html", "attacker.example", cookie)).status, 421);
  } finally {
    await app.stop();
    await rm(www, { recursive: true, force: true });
  }
});

test("only the browser that opened the printed address is served", { timeout: 90000 }, async () => {
  await withAppAndBrowser({}, async ({ app, page }) => {
    // Another local user, who did not see the printed address, gets nothing but the hint.
    const stranger = await rawGet(app.port, "/index.html");
    assert.equal(stranger.status, 403);
    assert.match(stranger.body, /^Open the address the app printed .*\n$/);
    const socketKey = await rawGet(app.port, "/quilvorenta/bridge.js");
    assert.equal(socketKey.status, 403);

    // The browser opens the printed address and lands on the clean one, with the bridge working.
    await openApp(page, app);
    assert.equal(new URL(page.url()).search, "");
    // The token was for that browser only.
    assert.equal((await rawGet(app.port, new URL(app.address).pathname + new URL(app.address).search)).status, 403);
  });
});

// Browsers keep cookies per host name, not per port: a server of another local user on another
// port must never receive the app's cookies, nor open the bridge with what it did receive.
test("a cookie replayed from another port's server does not open the bridge", { timeout: 90000 }, async () => {
  const received = [];
  const foreign = await foreignServer(received);
  try {
    await withAppAndBrowser({}, async ({ app, page }) => {
      await openApp(page, app);
      const appCookies = await page.context().cookies(app.url);
      assert.ok(appCookies.some((c) => c.name.startsWith("quilvorenta_session")));
      for (const origin of [`http://127.0.0.1:${foreign.address().port}/`, `http://localhost:${foreign.address().port}/`]) {
        await page.goto(origin);
      }
      assert.ok(received.length >= 2);  // the pages, and what Chromium asks for beside them
      for (const cookie of received) assert.ok(!cookie.includes("quilvorenta"), cookie);

      // Whatever the other server got, replayed with a forged Origin, opens nothing.
      const replayed = await new Promise((resolve) => {
        const request = http.request({
          host: "127.0.0.1",
          port: app.port,
          path: "/quilvorenta/bridge",
          headers: {
            Host: `127.0.0.1:${app.port}`,
            Origin: `http://127.0.0.1:${app.port}`,
            Cookie: received.join("; "),
            Connection: "Upgrade",
            Upgrade: "websocket",
            "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
            "Sec-WebSocket-Version": "13",
          },
        });
        request.on("upgrade", () => resolve(101));
        request.on("response", (response) => resolve(response.statusCode));
        request.on("error", () => resolve(0));
        request.end();
      });
      assert.notEqual(replayed, 101);

      // The printed address's session still works in the browser.
      await openApp(page, app);
      const answer = await page.evaluate(
        () => new Promise((resolve) => window.quilvorenta.exec(resolve, resolve, "GetBundleId", "getBundleId", []))
      );
      assert.equal(typeof answer, "string");
    });
  } finally {
    foreign.close();
  }
});
