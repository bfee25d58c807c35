// Page-side benchmark, run by hand (not in CI): from a page in Debian's Chromium,
//   - 2,000 round trips of "getFavColors" through the app's bridge,
//   - 2,000 round trips of a WebSocket echo (bench_ws_echo, same library, same loopback) whose page
//     does the bridge script's work: builds and serialises the call, keeps its callback, parses the
//     answer and calls the callback,
//   - 2,000 fetches of a small static file from the app (and of the bare server's page),
// interleaved in blocks, and prints min, median and max and the ratio of the medians. Target: the
// bridge within 1.1x of the same-work echo.
// Then the CPU time each side spends on a sparse call (one every 5 ms, as taps come), from the
// threads' run times in /proc, less what the same stretch costs idle, in five slices taken in
// turns (min, median and max of the slices). Target: within 1.3x of the echo's.
//
//   cd tests/e2e && npm ci     (once: playwright-core)
//   node bench/page_bridge.mjs [BUILD_DIR]      BUILD_DIR defaults to build/
//   (or set QV_APP and QV_WS_ECHO to the two programs)
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const positional = process.argv.slice(2).filter((arg) => !arg.startsWith("--"));
const buildDir = path.resolve(positional[0] || path.join(root, "build"));
process.env.QV_APP ||= path.join(buildDir, "shell", "quilvorenta");
const echoBinary = process.env.QV_WS_ECHO || path.join(buildDir, "bench", "bench_ws_echo");
const { startApp, openBrowser, openApp } = await import("../tests/e2e/support/harness.mjs");

const ROUNDS = 2000;
const BATCH = 10;
const WARM_UP = 100;

function mean(samples) {
  return samples.reduce((sum, x) => sum + x, 0) / samples.length;
}

function median(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// CPU time so far of every thread of a process, in microseconds (schedstat: nanoseconds on a CPU).
async function cpuMicros(pid) {
  const { readdir, readFile } = await import("node:fs/promises");
  let total = 0;
  for (const task of await readdir(`/proc/${pid}/task`)) {
    try {
      total += Number((await readFile(`/proc/${pid}/task/${task}/schedstat`, "utf8")).split(" ")[0]) / 1000;
    } catch {
      // a thread that ended meanwhile
    }
  }
  return total;
}

// Runs in the app's page: `count` calls of each kind, one every `gapMs`, or none when `kind` is
// "idle" (the same stretch of time).
function sparse([kind, count, gapMs, echoPort]) {
  return (async () => {
    const pause = () => new Promise((resolve) => setTimeout(resolve, gapMs));
    let once = async () => {};
    if (kind === "bridge") {
      once = () => new Promise((resolve, reject) => window.quilvorenta.exec(resolve, reject, "SendCommand", "send", ["getFavColors"]));
    } else if (kind === "echo") {
      const echo = new WebSocket(`ws://127.0.0.1:${echoPort}/echo`);
      await new Promise((resolve) => (echo.onopen = resolve));
      once = () => new Promise((resolve) => {
        echo.onmessage = resolve;
        echo.send(JSON.stringify({ type: "exec", service: "SendCommand", action: "send", args: ["getFavColors"], callbackId: "x" }));
      });
    }
    for (let i = 0; i < count; ++i) {
      await pause();
      await once();
    }
  })();
}

// CPU per call of each subject ({page, pid, kind}), measured in slices taken in turn so that the
// machine's ups and downs fall on all of them alike.
async function cpuPerSparseCall(subjects, echoPort, count = 1000, slices = 5, gapMs = 5) {
  const perSlice = count / slices;
  const spent = async ({ page, pid }, what) => {
    const before = await cpuMicros(pid);
    const started = performance.now();
    await page.evaluate(sparse, [what, perSlice, gapMs, echoPort]);
    return { cpu: (await cpuMicros(pid)) - before, ms: performance.now() - started };
  };
  const idle = [];
  for (const subject of subjects) idle.push(await spent(subject, "idle"));
  const perCall = subjects.map(() => []);
  for (let slice = 0; slice < slices; ++slice) {
    for (const [i, subject] of subjects.entries()) {
      const once = await spent(subject, subject.kind);
      // The idle cost scaled to the busy stretch's length (calls make it a little longer).
      perCall[i].push((once.cpu - (idle[i].cpu * once.ms) / idle[i].ms) / perSlice);
    }
  }
  return perCall;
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
  return { port, pid: child.pid, stop: () => child.stdin.end() };
}

// Runs in the app's page: the four kinds of round trip, interleaved in blocks so that the machine's
// ups and downs fall on all of them alike. Answers the times in milliseconds, by kind.
function measure([rounds, warmUp, block, batch, echoPort, staticFile]) {
  const echo = new WebSocket(`ws://127.0.0.1:${echoPort}/echo`);
  const echoCallbacks = new Map();
  let nextEcho = 1;
  echo.onmessage = (event) => {
    const answer = JSON.parse(event.data);
    if (answer.type !== "exec") return;
    const entry = echoCallbacks.get(answer.callbackId);
    if (!entry) return;
    echoCallbacks.delete(answer.callbackId);
    entry.success(answer.args);
  };
  // What the bridge script does for a call, over the echo.
  const echoExec = (success, fail, service, action, args) => {
    const callbackId = String(service) + "-echo-" + nextEcho++;
    const text = JSON.stringify({ type: "exec", service, action, args: Array.isArray(args) ? args : [args], callbackId });
    const limit = 32 * 1024 * 1024;
    if ((text.length * 3 <= limit ? text.length : new TextEncoder().encode(text).length) > limit) return fail("too large");
    echoCallbacks.set(callbackId, { success, fail });
    echo.send(text);
  };
  const kinds = {
    bridge: () =>
      new Promise((resolve, reject) => window.quilvorenta.exec(resolve, reject, "SendCommand", "send", ["getFavColors"])),
    echo: () => new Promise((resolve, reject) => echoExec(resolve, reject, "SendCommand", "send", ["getFavColors"])),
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
    // A page's clock ticks in 0.1 ms steps: each sample is the mean of `batch` round trips in a row.
    for (let done = 0; done < rounds; done += block) {
      for (const [kind, once] of Object.entries(kinds)) {
        for (let i = 0; i < block; i += batch) {
          const start = performance.now();
          for (let j = 0; j < batch; ++j) await once();
          times[kind].push((performance.now() - start) / batch);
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
  const BLOCK = 100;
  const times = {};
  for (let done = 0; done < ROUNDS; done += BLOCK) {
    const warmUp = done === 0 ? WARM_UP : BATCH;
    const got = await page.evaluate(measure, [BLOCK, warmUp, BLOCK, BATCH, echo.port, "/css/demo.css"]);
    for (const [kind, list] of Object.entries(got)) (times[kind] ||= []).push(...list);
  }

  const spread = (samples, unit, digits) =>
    `min ${Math.min(...samples).toFixed(digits)}  median ${median(samples).toFixed(digits)}  ` +
    `max ${Math.max(...samples).toFixed(digits)} ${unit}`;
  const row = (label, samples) => console.log(`  ${label.padEnd(36)} ${spread(samples, "ms", 3)}`);
  console.log(`round trips from the page, ${ROUNDS} each after ${WARM_UP} warm-up, in samples of ${BATCH} in a row:`);
  row('bridge, "getFavColors"', times.bridge);
  row("same-work libwebsockets echo", times.echo);
  row("fetch of a small static file", times.fetch);
  row("fetch from the bare echo server", times.bareFetch);
  const ratio = median(times.bridge) / median(times.echo);
  console.log(`  bridge / echo: ${ratio.toFixed(2)} by medians (target: at most 1.1)`);
  console.log(`  fetch / bridge: ${(median(times.fetch) / median(times.bridge)).toFixed(2)} by medians`);

  const subjects = [
    { page, pid: app.pid, kind: "bridge" },
    { page, pid: echo.pid, kind: "echo" },
  ];
  const [appCpu, echoCpu] = await cpuPerSparseCall(subjects, echo.port);
  console.log(`CPU per sparse call (one every 5 ms, 1,000 calls in five slices of 200, less the idle cost):`);
  console.log(`  app                 ${spread(appCpu, "us", 1)}`);
  console.log(`  bare echo           ${spread(echoCpu, "us", 1)}`);
  const cpuRatio = median(appCpu) / median(echoCpu);
  console.log(`  app / echo: ${cpuRatio.toFixed(2)} by medians (target: at most 1.3)`);
  process.exitCode = ratio <= 1.1 && cpuRatio <= 1.3 ? 0 : 1;
} finally {
  await browser.close();
  echo.stop();
  await app.stop();
}
