// The page side of the bridge on its own: the outbox while offline, the retries, which answers and
// messages reach the page, and the frame that shows the screen.
import assert from "node:assert/strict";
import { test } from "node:test";
import { loadBridge } from "./fake_window.mjs";

const exec = (bridge, args, answers = []) =>
  bridge.window.quilvorenta.exec(
    (message) => answers.push(["ok", message]),
    (message) => answers.push(["fail", message]),
    "SendCommand",
    "send",
    args
  );

const scene = (more = {}) => ({ type: "scene", markers: [], banner: null, presented: null, screen: { width: 390, height: 844 }, ...more });

test("calls made offline are sent in order, once, on the first socket that opens", () => {
  const bridge = loadBridge();
  exec(bridge, ["getRate"]);
  exec(bridge, "getQT"); // a lone argument is a list of one
  exec(bridge, undefined);
  assert.deepEqual(bridge.socket.sent, []);

  bridge.socket.open();
  assert.deepEqual(
    bridge.socket.sent.map((m) => m.args),
    [["getRate"], ["getQT"], []]
  );
  assert.equal(new Set(bridge.socket.sent.map((m) => m.callbackId)).size, 3, "each call has its own id");
  assert.equal(bridge.window.quilvorenta.connected, true);

  // The socket drops and a new one opens: nothing is sent twice.
  bridge.socket.drop();
  bridge.world.runTimers();
  return bridge.settle().then(() => {
    bridge.socket.open();
    assert.deepEqual(bridge.socket.sent, []);
    exec(bridge, ["getPE"]);
    assert.deepEqual(bridge.socket.sent.map((m) => m.args), [["getPE"]], "sent at once while open");
  });
});

test("a lost socket is retried after a growing pause, fetching the page's address first", async () => {
  const bridge = loadBridge();
  bridge.socket.open();
  const delays = [];
  for (let attempt = 0; attempt < 7; attempt++) {
    bridge.socket.drop();
    delays.push(...bridge.world.runTimers());
    await bridge.settle();
  }
  assert.deepEqual(delays, [250, 500, 1000, 2000, 4000, 5000, 5000]);
  const heads = bridge.world.fetches.filter((f) => f.options.method === "HEAD");
  assert.equal(heads.length, 7);
  assert.equal(heads[0].url, "/indexPhone.html");
  assert.equal(bridge.world.sockets.length, 8);

  // Once a socket opens, the next loss starts from the first pause again.
  bridge.socket.open();
  bridge.socket.drop();
  assert.deepEqual(bridge.world.runTimers(), [250]);
  const events = bridge.world.fired.map((f) => f.name).filter((name) => name.startsWith("quilvorenta:"));
  assert.deepEqual(events.slice(0, 2), ["quilvorenta:connected", "quilvorenta:disconnected"]);
});

test("answers reach the call that was made, once, and nothing else", () => {
  const bridge = loadBridge();
  bridge.socket.open();
  const answers = [];
  for (let i = 0; i < 5; i++) exec(bridge, ["getRate"], answers);
  const [ok, failed, kept, silent, refused] = bridge.socket.sent.map((m) => m.callbackId);
  const result = (callbackId, status, message, keepCallback = false) => ({ type: "result", callbackId, status, message, keepCallback });

  const cases = [
    { message: result("SendCommand-otherpage-1", 1, "theirs"), answers: [] },
    { message: result(ok, 1, "0"), answers: [["ok", "0"]] },
    { message: result(ok, 1, "again"), answers: [], why: "a callback is answered once" },
    { message: result(failed, 9, "no such thing"), answers: [["fail", "no such thing"]] },
    { message: result(kept, 1, "first", true), answers: [["ok", "first"]] },
    { message: result(kept, 1, "second"), answers: [["ok", "second"]], why: "kept for a later answer" },
    { message: result(silent, 0, null), answers: [], why: "no result yet" },
    { message: { type: "error", callbackId: refused, message: "malformed message" }, answers: [["fail", "malformed message"]] },
    { message: { type: "error", callbackId: refused, message: "again" }, answers: [], why: "a refused call fails once" },
    { message: { type: "error", message: "names no call" }, answers: [] },
    { message: "{not json", answers: [] },
    { message: { type: "unheard-of", callbackId: ok }, answers: [] },
    { message: null, answers: [] },
  ];
  for (const c of cases) {
    answers.length = 0;
    bridge.socket.receive(c.message);
    assert.deepEqual(answers, c.answers, c.why || JSON.stringify(c.message));
  }
});

test("a callback that throws does not stop the messages after it", () => {
  const bridge = loadBridge();
  bridge.socket.open();
  const seen = [];
  bridge.window.quilvorenta.exec(() => { throw new Error("page bug"); }, null, "S", "a", []);
  bridge.window.quilvorenta.exec((m) => seen.push(m), null, "S", "b", []);
  const [first, second] = bridge.socket.sent.map((m) => m.callbackId);
  bridge.socket.receive({ type: "result", callbackId: first, status: 1, message: "x" });
  bridge.socket.receive({ type: "result", callbackId: second, status: 1, message: "y" });
  assert.deepEqual(seen, ["y"]);
  assert.equal(bridge.world.errors.length, 1);
});

test("a call the app would refuse fails in the page, and is not sent", () => {
  const bridge = loadBridge();
  bridge.socket.open();
  const answers = [];
  const circular = {};
  circular.self = circular;
  exec(bridge, [circular], answers);
  exec(bridge, ["x".repeat(32 * 1024 * 1024)], answers);
  assert.deepEqual(answers, [], "answered later, not during the call");
  bridge.world.runTimers();
  assert.equal(answers.length, 2);
  assert.match(answers[0][1], /^cannot send the arguments/);
  assert.deepEqual(answers[1], ["fail", "the call is larger than 32 MiB"]);
  assert.deepEqual(bridge.socket.sent, []);
});

test("document events carry their data as detail and as properties", () => {
  const bridge = loadBridge();
  bridge.socket.open();
  bridge.socket.receive({ type: "event", name: "onAdLoaded", data: { adType: "banner", type: "not the event's" } });
  bridge.socket.receive({ type: "event", name: "", data: {} });
  bridge.socket.receive({ type: "event", name: "onAdDismiss", data: "not an object" });
  const fired = bridge.world.fired.filter((f) => f.name.startsWith("onAd"));
  assert.deepEqual(fired.map((f) => f.name), ["onAdLoaded", "onAdDismiss"]);
  assert.equal(fired[0].event.adType, "banner");
  assert.equal(fired[0].event.type, "onAdLoaded", "the event's own properties stay");
  assert.equal(JSON.stringify(fired[1].detail), "{}");
});

test("touches go only to an open socket, in screen points, and end with the page", () => {
  const bridge = loadBridge();
  bridge.socket.receive(scene()); // (not open yet: the scene still sizes the frame)
  const screen = bridge.document.byId("quilvorenta-screen");
  screen.rect = { left: 445, top: 28 }; // the screen's place in the window
  bridge.pointer("pointerdown", 1, 500, 100);
  bridge.pointer("pointerup", 1, 500, 100);
  bridge.socket.open();
  assert.deepEqual(bridge.socket.sent, [], "a touch while offline is dropped, and so is its end");

  bridge.pointer("pointerdown", 1, 10, 10); // outside the screen
  bridge.pointer("pointerdown", 2, 500, 100);
  bridge.pointer("pointermove", 2, 500, 100); // no move
  bridge.pointer("pointermove", 2, 505, 130);
  bridge.fireWindow("pagehide");
  assert.deepEqual(
    bridge.socket.sent.map((m) => m.touches.map((t) => [t.phase, t.x, t.y])),
    [[["began", 55, 72]], [["moved", 60, 102]], [["cancelled", 60, 102]]]
  );
});

test("the frame holds the page at the screen's size, scaled to fit and centred", async () => {
  const cases = [
    { window: { width: 1280, height: 720 }, screen: { width: 390, height: 844 }, scale: (720 - 24) / 844 },
    { window: { width: 1280, height: 900 }, screen: { width: 390, height: 844 }, scale: 1 },
    { window: { width: 300, height: 900 }, screen: { width: 390, height: 844 }, scale: (300 - 24) / 390 },
    { window: { width: 1280, height: 900 }, screen: { width: 844, height: 390 }, scale: 1 },
  ];
  for (const c of cases) {
    const bridge = loadBridge({ size: c.window });
    await bridge.settle();
    assert.equal(bridge.document.byId("quilvorenta-page"), null, "no page before the screen's size is known");
    bridge.socket.open();
    bridge.socket.receive(scene({ screen: c.screen }));
    const screen = bridge.document.byId("quilvorenta-screen");
    assert.equal(screen.style.width, `${c.screen.width}px`);
    assert.equal(screen.style.height, `${c.screen.height}px`);
    const left = Math.round((c.window.width - c.screen.width * c.scale) / 2);
    const top = Math.round((c.window.height - c.screen.height * c.scale) / 2);
    assert.equal(screen.style.transform, `translate(${left}px,${top}px) scale(${c.scale})`, JSON.stringify(c));
    const page = bridge.document.byId("quilvorenta-page");
    assert.match(page.srcdoc, /^<html><head><base href="http:\/\/127\.0\.0\.1:8080\/indexPhone\.html"><title>/);
  }
});

test("the page in the frame calls, hears and touches through the frame's socket", () => {
  const top = loadBridge();
  top.socket.open();
  top.socket.receive(scene());
  const page = loadBridge({ parent: top });
  assert.equal(page.world.sockets.length, 0, "one socket for the window");
  assert.equal(page.window.quilvorenta.connected, true);

  const answers = [];
  exec(page, ["getRate"], answers);
  const [call] = top.socket.sent;
  top.socket.receive({ type: "result", callbackId: call.callbackId, status: 1, message: "1" });
  assert.deepEqual(answers, [["ok", "1"]]);

  top.socket.receive({ type: "event", name: "onAdPresent", data: { adType: "interstitial" } });
  assert.deepEqual(page.world.fired.map((f) => [f.name, f.event.adType]), [["onAdPresent", "interstitial"]]);

  // The page's own coordinates are screen points already.
  page.pointer("pointerdown", 1, 120, 300);
  page.pointer("pointerup", 1, 121, 301);
  assert.deepEqual(
    top.socket.sent.slice(1).map((m) => m.touches.map((t) => [t.phase, t.x, t.y])),
    [[["began", 120, 300]], [["ended", 121, 301]]]
  );
});

test("a load of another page moves the window there; the same page stays", () => {
  const bridge = loadBridge();
  bridge.socket.open();
  bridge.socket.receive({ type: "load", page: "indexPhone.html" });
  assert.equal(bridge.world.replacedWith, null);
  bridge.socket.receive({ type: "load", page: "https://elsewhere.example/index.html" });
  assert.equal(bridge.world.replacedWith, null);
  bridge.socket.receive({ type: "load", page: "index.html" });
  assert.equal(bridge.world.replacedWith, "http://127.0.0.1:8080/index.html");
});
