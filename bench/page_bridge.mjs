// Page-side benchmark, run by hand (not in CI): from a page in Debian's Chromium,
//   - 1,000 round trips of "getFavColors" through the app's bridge,
//   - 1,000 round trips of a bare WebSocket echo (bench_ws_echo, same library, same loopback),
//   - 1,000 fetches of a small static file from the app (and of the bare server's page),
// interleaved in blocks, and prints the medians and the ratios. Target: the bridge adds at most 25% to the bare echo.
//
//   cd tests/e2e && npm ci     (once: playwright-core)
//   node bench/page_bridge.mjs [BUILD_DIR]      BUILD_DIR defaults to build/
//   (or set QV_APP and QV_WS_ECHO to the two programs)
import { spawn } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const buildDir = path.resolve(process.argv[2] || path.join(root, "build"));
process.env.QV_APP ||= path.join(buildDir, "shell", "quilvorenta");
const echoBinary = process.env.QV_WS_ECHO || path.join(buildDir, "bench", "bench_ws_echo");
const { startApp, openBrowser, openApp } = await import("../tests/e2e/support/harness.mjs");

const ROUNDS = 1000;
const WARM_UP = 100;

function mean(samples) {
  return samples.reduce((sum, x) => sum + x, 0) / samples.length;
}

function median(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function startEcho() {
  const child = spawn(echoBinary, ["0"], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    lines.once("line", (line) => {
      const found = /listening on 127\.0\.0\.1:(\d+)/.exec(line);
      found ? resolve(Number(found[1])) : reject(new Error(`unexpected: ${line}`));
    });
    child.once("exit", (code) => reject(new Error(`${echoBinary} ended (${code})`)));
  });
  return { port, stop: () => child.stdin.end() };
}

// Runs in the app's page: the four kinds of round trip, interleaved in blocks so that the machine's
// ups and downs fall on all of them alike. Answers the times in milliseconds, by kind.
function measure([rounds, warmUp, block, echoPort, staticFile]) {
  const message = JSON.stringify({
    type: "exec", service: "SendCommand", action: "send", args: ["getFavColors"], callbackId: "SendCommand-abcdefgh-1",
  });
  const echo = new WebSocket(`ws://127.0.0.1:${echoPort}/echo`);
  let echoed = null;
  echo.onmessage = () => echoed();
  const kinds = {
    bridge: () =>
      new Promise((resolve, reject) => window.quilvorenta.exec(resolve, reject, "SendCommand", "send", ["getFavColors"])),
    echo: () =>
      new Promise((resolve) => {
        echoed = resolve;
        echo.send(message);
      }),
    fetch: () => fetch(staticFile, { cache: "no-store" }).then((response) => response.text()),
    bareFetch: () => fetch(`http://127.0.0.1:${echoPort}/`, { cache: "no-store", mode: "no-cors" }),
  };
  return (async () => {
    await new Promise((resolve) => (echo.onopen = resolve));
    const times = {};
    for (const [kind, once] of Object.entries(kinds)) {
      times[kind] = [];
      for (let i = 0; i < warmUp; ++i) await once();
    }
    for (let done = 0; done < rounds; done += block) {
      for (const [kind, once] of Object.entries(kinds)) {
        for (let i = 0; i < block; ++i) {
          const start = performance.now();
          await once();
          times[kind].push(performance.now() - start);
        }
      }
    }
    echo.close();
    return times;
  })();
}

const app = await startApp();
const echo = await startEcho();
const browser = await openBrowser();
try {
  const page = browser.page;
  await openApp(page, app);
  const times = await page.evaluate(measure, [ROUNDS, WARM_UP, 100, echo.port, "/css/demo.css"]);

  // A page's clock ticks in 0.1 ms steps, so the means are shown beside the medians.
  const row = (label, samples) =>
    console.log(`  ${label.padEnd(34)} ${median(samples).toFixed(3)} ms   mean ${mean(samples).toFixed(3)} ms`);
  console.log(`round trips from the page, ${ROUNDS} each after ${WARM_UP} warm-up, median and mean:`);
  row('bridge, "getFavColors"', times.bridge);
  row("bare WebSocket echo", times.echo);
  row("fetch of a small static file", times.fetch);
  row("fetch from the bare CivetWeb server", times.bareFetch);
  const ratio = median(times.bridge) / median(times.echo);
  console.log(`  bridge / echo: ${ratio.toFixed(2)} by medians, ` +
    `${(mean(times.bridge) / mean(times.echo)).toFixed(2)} by means (target: at most 1.25)`);
  console.log(`  fetch / bridge: ${(median(times.fetch) / median(times.bridge)).toFixed(2)} by medians`);
  process.exitCode = ratio <= 1.25 ? 0 : 1;
} finally {
  await browser.close();
  echo.stop();
  await app.stop();
}
