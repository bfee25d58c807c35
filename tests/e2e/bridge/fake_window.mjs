// A small stand-in for the browser around bridge.js: a DOM just deep enough for the frame it
// builds, a WebSocket the test opens, closes and answers by hand, and timers the test runs by hand.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const bridgeSource = readFileSync(
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../platform/webshell/host/page/bridge.js"),
  "utf8"
);

class FakeNode {
  constructor(tagName, ownerDocument) {
    this.tagName = tagName.toUpperCase();
    this.ownerDocument = ownerDocument;
    this.children = [];
    this.parentNode = null;
    this.style = {};
    this.dataset = {};
    this.attributes = {};
    this.listeners = {};
    this.textContent = "";
  }
  get firstChild() {
    return this.children[0] || null;
  }
  appendChild(child) {
    child.remove();
    child.parentNode = this;
    this.children.push(child);
    return child;
  }
  insertBefore(child, before) {
    child.remove();
    child.parentNode = this;
    const at = this.children.indexOf(before);
    this.children.splice(at < 0 ? this.children.length : at, 0, child);
    return child;
  }
  removeChild(child) {
    this.children.splice(this.children.indexOf(child), 1);
    child.parentNode = null;
    return child;
  }
  remove() {
    if (this.parentNode) this.parentNode.removeChild(this);
  }
  setAttribute(name, value) {
    this.attributes[name] = String(value);
  }
  addEventListener(type, listener) {
    (this.listeners[type] ||= []).push(listener);
  }
  dispatchEvent(event) {
    for (const listener of this.listeners[event.type] || []) listener(event);
    return true;
  }
  getBoundingClientRect() {
    return this.rect || { left: 0, top: 0, width: 0, height: 0 };
  }
  // Every element below this one, depth first.
  *all() {
    for (const child of this.children) {
      yield child;
      yield* child.all();
    }
  }
  byId(id) {
    for (const node of this.all()) if (node.id === id) return node;
    return null;
  }
}

class FakeSocket {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSED = 3;
  constructor(url, world) {
    this.url = url;
    this.readyState = FakeSocket.CONNECTING;
    this.sent = [];
    world.sockets.push(this);
  }
  send(text) {
    if (this.readyState !== FakeSocket.OPEN) throw new Error("send on a socket that is not open");
    this.sent.push(JSON.parse(text));
  }
  // The test's side:
  open() {
    this.readyState = FakeSocket.OPEN;
    this.onopen?.({});
  }
  receive(message) {
    this.onmessage?.({ data: typeof message === "string" ? message : JSON.stringify(message) });
  }
  drop(code = 1006) {
    this.readyState = FakeSocket.CLOSED;
    this.onclose?.({ code, reason: "" });
  }
}

// A window with bridge.js loaded in it. `parent` makes it the page inside that window's frame.
export function loadBridge({ parent = null, readyState = "complete", href = "http://127.0.0.1:8080/indexPhone.html", size = { width: 1280, height: 900 } } = {}) {
  const url = new URL(href);
  const world = {
    sockets: [],
    timers: [], // {delay, run}
    fetches: [], // {url, options}
    fired: [], // document events, {name, detail, event}
    replacedWith: null,
    errors: [],
    // Runs the timers due so far, in order; answers their delays.
    runTimers() {
      const due = world.timers.splice(0);
      due.forEach((timer) => timer.run());
      return due.map((timer) => timer.delay);
    },
  };
  const windowListeners = {};
  const context = {
    console: { error: (...args) => world.errors.push(args), warn: () => {}, log: () => {} },
    URL,
    TextEncoder,
    Symbol,
    Promise,
    innerWidth: size.width,
    innerHeight: size.height,
    setTimeout: (run, delay) => world.timers.push({ run, delay }),
    fetch: (target, options) => {
      world.fetches.push({ url: String(target), options });
      return Promise.resolve({ ok: true, status: 200, text: () => Promise.resolve("<html><head><title>Page</title></head><body></body></html>") });
    },
    location: {
      href: url.href,
      protocol: url.protocol,
      host: url.host,
      origin: url.origin,
      pathname: url.pathname,
      replace: (target) => (world.replacedWith = target),
    },
    addEventListener: (type, listener) => (windowListeners[type] ||= []).push(listener),
  };
  context.WebSocket = class extends FakeSocket {
    constructor(target) {
      super(target, world);
    }
  };
  context.CustomEvent = class {
    constructor(type, init) {
      this.type = type;
      this.detail = init.detail;
    }
  };
  const document = new FakeNode("#document", null);
  document.readyState = readyState;
  document.title = "Page";
  document.defaultView = null; // the bridge then makes events in its own window
  document.documentElement = document.appendChild(new FakeNode("html", document));
  document.documentElement.appendChild(new FakeNode("head", document));
  document.createElement = (tag) => new FakeNode(tag, document);
  document.write = (text) => (world.written = (world.written || "") + text);
  document.addEventListener("__any__", () => {});
  const dispatch = document.dispatchEvent.bind(document);
  document.dispatchEvent = (event) => {
    world.fired.push({ name: event.type, detail: event.detail, event });
    return dispatch(event);
  };
  context.document = document;
  vm.createContext(context);
  // The window is the context's own global (a symbol-keyed property set on it stays there).
  const global = vm.runInContext("globalThis", context);
  context.window = global;
  context.parent = parent ? parent.window : global;
  vm.runInContext(bridgeSource, context, { filename: "bridge.js" });

  return {
    window: global,
    world,
    document,
    get socket() {
      return world.sockets[world.sockets.length - 1];
    },
    // A pointer event of this window, at window coordinates.
    pointer(type, pointerId, clientX, clientY) {
      for (const listener of windowListeners[type] || []) listener({ pointerId, clientX, clientY });
    },
    fireWindow(type, event = {}) {
      for (const listener of windowListeners[type] || []) listener(event);
    },
    // Lets pending promise work (fetch answers) run.
    settle: () => new Promise((resolve) => setImmediate(resolve)),
  };
}
