// Shared by the browser tests: starts the built app (its own free port and data folder), reads the
// address from its startup line, and opens Debian's Chromium on a fresh profile. The printed
// address carries a one-time token: the first browser to open it gets the session, which the
// harness then hands to any other browser (or raw request) of the same test.
import { spawn } from "node:child_process";
import { EventEmitter } from "node:events";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const appBinary = process.env.QV_APP;
const chromiumPath = process.env.QV_CHROMIUM || "/usr/bin/chromium";
// The app answers to a host name of its own below localhost, which Chromium sends to this machine.
// (A build from before the token prints the clean address on 127.0.0.1; the benchmarks still
// compare with it.)
const STARTUP_LINE =
  /^quilvorenta: open ((http:\/\/(q-[0-9a-f]{16}\.localhost|127\.0\.0\.1):(\d+)\/)(?:\?token=[0-9a-f]{32})?) in a browser(?: \(Ctrl-C stops the app\))?$/;
// The host each app's port answers to, for raw requests.
const hostOfPort = new Map();

if (!appBinary) throw new Error("QV_APP must name the built quilvorenta binary");

export async function tempFolder(prefix) {
  return mkdtemp(path.join(tmpdir(), prefix));
}

// Resolves once `predicate(line)` holds for a line of the stream, rejects after `ms`.
function waitForLine(lines, emitter, predicate, ms, what) {
  const found = lines.find(predicate);
  if (found) return Promise.resolve(found);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      emitter.off("line", onLine);
      reject(new Error(`no ${what} within ${ms} ms; the app said:\n${lines.join("\n")}`));
    }, ms);
    function onLine(line) {
      if (!predicate(line)) return;
      clearTimeout(timer);
      emitter.off("line", onLine);
      resolve(line);
    }
    emitter.on("line", onLine);
  });
}

// The app with `args` added to --data-dir (a fresh folder unless one is given) and, unless `args`
// name one, --port 0.
export async function startApp({ args = [], dataDir } = {}) {
  const ownDataDir = !dataDir;
  dataDir = dataDir || (await tempFolder("qv-e2e-data-"));
  const anyPort = args.includes("--port") ? [] : ["--port", "0"];
  const child = spawn(appBinary, [...anyPort, "--data-dir", dataDir, ...args], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  const lines = [];
  let partial = "";
  const stderr = new EventEmitter();
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => {
    partial += chunk;
    let end;
    while ((end = partial.indexOf("\n")) >= 0) {
      const line = partial.slice(0, end);
      partial = partial.slice(end + 1);
      lines.push(line);
      stderr.emit("line", line);
    }
  });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));

  const startup = await Promise.race([
    waitForLine(lines, stderr, (line) => STARTUP_LINE.test(line), 15000, "startup line"),
    exited.then(({ code }) => {
      throw new Error(`the app ended (${code}) before it listened:\n${lines.join("\n")}`);
    }),
  ]);
  const [, address, url, hostName, port] = STARTUP_LINE.exec(startup);
  hostOfPort.set(Number(port), `${hostName}:${port}`);

  return {
    address, // as printed, with the token
    url, // the clean address
    host: `${hostName}:${port}`, // what the app answers to
    port: Number(port),
    pid: child.pid,
    session: address === url ? { none: true } : null, // {name, value} once a browser or sessionCookie() has used the token
    dataDir,
    lines,
    waitForLog: (predicate, ms = 10000) => waitForLine(lines, stderr, predicate, ms, "such log line"),
    // SIGTERM, as a user's Ctrl-C would; answers the exit code.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const killer = setTimeout(() => child.kill("SIGKILL"), 10000);
      const result = await exited;
      clearTimeout(killer);
      if (ownDataDir) await rm(dataDir, { recursive: true, force: true });
      return result;
    },
  };
}

// A fresh Chromium profile; the default window holds the default 390x844 screen unscaled.
export async function openBrowser({ width = 1280, height = 900 } = {}) {
  const profile = await tempFolder("qv-e2e-profile-");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width, height },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = context.pages()[0] || (await context.newPage());
  return {
    context,
    page,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Opens the app's start page and waits until the bridge is connected; answers the page as it runs
// inside the simulated screen (a Playwright Frame). The first browser opens the printed address,
// as a user would; a later one is handed the session.
export async function openApp(page, app, pathName = "/") {
  const context = page.context();
  if (!app.session) {
    await page.goto(app.address);
    const cookie = (await context.cookies(app.url)).find((c) => c.name.startsWith("quilvorenta_session"));
    if (!cookie) throw new Error("opening the printed address gave no session");
    app.session = { name: cookie.name, value: cookie.value };
  } else if (!app.session.none) {
    await context.addCookies([{ ...app.session, url: app.url, httpOnly: true, sameSite: "Strict" }]);
  }
  if (pathName !== "/" || new URL(page.url()).origin !== new URL(app.url).origin) {
    await page.goto(app.url.replace(/\/$/, "") + pathName);
  }
  await page.waitForFunction(() => window.quilvorenta && window.quilvorenta.connected, null, { timeout: 10000 });
  return appPage(page);
}

// The app's page inside the simulated screen, once its scripts have run and it is connected.
export async function appPage(page) {
  const frame = await (await page.waitForSelector("#quilvorenta-page", { timeout: 10000 })).contentFrame();
  await frame.waitForFunction(
    () => document.readyState === "complete" && window.quilvorenta && window.quilvorenta.connected,
    null,
    { timeout: 10000 }
  );
  return frame;
}

// The session as a Cookie header value ("name=value"), taking it with the printed address when no
// browser has yet.
export async function sessionCookie(app) {
  if (!app.session) {
    const token = new URL(app.address).search;
    const answer = await rawGet(app.port, "/" + token);
    const setCookie = answer.headers["set-cookie"]?.[0] ?? "";
    const [name, value] = setCookie.split(";")[0].split("=");
    if (answer.status !== 302 || !value) throw new Error(`the printed address answered ${answer.status}`);
    app.session = { name, value };
  }
  return `${app.session.name}=${app.session.value}`;
}

// One native call from the page, answered as {status, message}.
export function exec(page, service, action, args = []) {
  return page.evaluate(
    ([s, a, list]) =>
      new Promise((resolve) =>
        window.quilvorenta.exec(
          (message) => resolve({ status: "ok", message }),
          (message) => resolve({ status: "fail", message }),
          s,
          a,
          list
        )
      ),
    [service, action, args]
  );
}

// Waits for an answer box to show a given command's answer; returns its text.
export async function answerOf(page, outputId, command) {
  const box = page.locator(`#${outputId}[data-command="${command}"]`);
  await box.waitFor({ timeout: 10000 });
  return { status: await box.getAttribute("data-status"), text: await box.textContent() };
}

// Runs `body` with an app and a browser, always cleaning both up.
export async function withAppAndBrowser({ args = [], dataDir, viewport } = {}, body) {
  const app = await startApp({ args, dataDir });
  let browser;
  try {
    browser = await openBrowser(viewport);
    return await body({ app, browser, page: browser.page });
  } finally {
    if (browser) await browser.close();
    const { code, signal } = await app.stop();
    // A clean stop on SIGTERM: the server closes and the app ends normally.
    if (code !== 0) throw new Error(`the app ended with ${code ?? signal}:\n${app.lines.join("\n")}`);
  }
}

// A GET with exactly this path (no URL clean-up, unlike a browser), answered as
// {status, headers, body}; `cookie` is a Cookie header value.
export async function rawGet(port, pathName, host = hostOfPort.get(port) ?? `127.0.0.1:${port}`, cookie = undefined) {
  const http = await import("node:http");
  const headers = { Host: host };
  if (cookie) headers.Cookie = cookie;
  return new Promise((resolve, reject) => {
    const request = http.request({ host: "127.0.0.1", port, path: pathName, headers }, (response) => {
      let body = "";
      response.setEncoding("utf8");
      response.on("data", (chunk) => (body += chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    request.on("error", reject);
    request.end();
  });
}
