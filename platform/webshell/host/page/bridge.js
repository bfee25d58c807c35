// The page side of the Quilvorenta bridge. Served by the app's own server at /quilvorenta/bridge.js
// and loaded by every page of the app.
//
//   window.quilvorenta.exec(success, fail, service, action, args)
//     calls a native plug-in; success(message) or fail(message) is called once with the answer.
//
// In the browser window itself this script shows the simulated device's screen: it turns the page
// into a frame that holds the page in an inner frame of exactly the screen's size in points (so the
// page lays out, and its media queries match, as on the device), centred and scaled down to fit the
// window. The frame owns the one WebSocket to the app: it fires the app's document events in the
// page, follows the app's page loads, sends the page's touches in screen points, and draws what the
// native screen shows above the web view (touch markers, the banner, a full-screen ad) over the page.
// Inside that inner frame the same script only links the page to the frame.
(function () {
  "use strict";
  if (window.quilvorenta) return;

  // Shared between the frame and the page inside it (the registry crosses windows of one origin).
  const SCREEN_LINK = Symbol.for("quilvorenta.screen");

  const SOCKET_PATH = "/quilvorenta/bridge";
  const MARKER_IMAGE = "/quilvorenta/marker.png";
  const MAX_MESSAGE_BYTES = 32 * 1024 * 1024; // the server closes a socket that sends more
  const MARKER_FADE_SECONDS = 0.3;
  const FIRST_RETRY_MS = 250;
  const LAST_RETRY_MS = 5000;
  const STATUS_OK = 1;
  const STATUS_ERROR = 9;
  const STATUS_NO_RESULT = 0;
  const DEFAULT_SCREEN = { width: 390, height: 844 }; // until the app says otherwise
  const WINDOW_MARGIN = 12; // px around the screen in the browser window

  const link = screenOfParent();
  if (link) runAsFramedPage(link);
  else runAsScreen();

  function screenOfParent() {
    try {
      return window.parent !== window ? window.parent[SCREEN_LINK] || null : null;
    } catch (error) {
      return null; // a parent of another origin
    }
  }

  // ---- Inside the frame: the page, linked to the screen around it ----

  function runAsFramedPage(screen) {
    const connection = screen.attach({
      fireDocumentEvent: function (name, detail) {
        fireDocumentEvent(document, name, detail);
      },
    });
    window.quilvorenta = Object.freeze({
      exec: connection.exec,
      get connected() {
        return connection.connected();
      },
    });
    // Page coordinates are screen points: the inner frame is the screen, however it is scaled.
    listenForTouches(window, "page", function (event) {
      return { x: event.clientX, y: event.clientY, onScreen: true };
    }, connection.touch);
    window.addEventListener("pagehide", connection.cancelTouches);
  }

  // ---- The browser window: the device's screen, and the one socket to the app ----

  function runAsScreen() {
    const pageId = Math.random().toString(36).slice(2, 10);
    let nextCallback = 1;
    const callbacks = new Map(); // callbackId -> {success, fail}
    const outbox = []; // page calls made while no socket is open, in order
    let socket = null;
    let retryDelay = FIRST_RETRY_MS;
    let framedPage = null; // {fireDocumentEvent} of the page in the frame
    const frame = makeFrame();

    // -- The socket --

    function isOpen() {
      return socket !== null && socket.readyState === WebSocket.OPEN;
    }

    function connect() {
      const scheme = location.protocol === "https:" ? "wss://" : "ws://";
      let ws;
      try {
        ws = new WebSocket(scheme + location.host + SOCKET_PATH);
      } catch (error) {
        retryLater();
        return;
      }
      socket = ws;
      ws.onopen = function () {
        retryDelay = FIRST_RETRY_MS;
        // Each queued call is sent exactly once, on the first socket that opens.
        while (outbox.length > 0 && ws.readyState === WebSocket.OPEN) ws.send(outbox.shift());
        announce("quilvorenta:connected", {});
      };
      ws.onmessage = function (event) {
        receive(event.data);
      };
      ws.onclose = function (event) {
        if (socket !== ws) return;
        socket = null;
        cancelAllTouches(false);
        announce("quilvorenta:disconnected", { code: event.code, reason: event.reason });
        retryLater();
      };
    }

    // The key to the socket changes with every launch of the app, and comes with its pages: a page
    // that outlived a launch fetches its own address again (the answer brings the new key) first.
    function retryLater() {
      setTimeout(function () {
        fetch(location.pathname, { method: "HEAD", cache: "no-store", credentials: "same-origin" })
          .catch(function () {})
          .then(connect);
      }, retryDelay);
      retryDelay = Math.min(retryDelay * 2, LAST_RETRY_MS);
    }

    // Fired in the frame's own document (for scripts of the window) and in the page's.
    function announce(name, detail) {
      fireDocumentEvent(document, name, detail);
      if (framedPage) framedPage.fireDocumentEvent(name, detail);
    }

    // -- Page to native --

    function exec(success, fail, service, action, args) {
      const callbackId = String(service) + "-" + pageId + "-" + nextCallback++;
      const message = {
        type: "exec",
        service: service,
        action: action,
        args: args === undefined || args === null ? [] : Array.isArray(args) ? args : [args],
        callbackId: callbackId,
      };
      let text;
      try {
        text = JSON.stringify(message);
      } catch (error) {
        answerLater(fail, "cannot send the arguments: " + error.message);
        return;
      }
      if (utf8Length(text) > MAX_MESSAGE_BYTES) {
        answerLater(fail, "the call is larger than 32 MiB");
        return;
      }
      callbacks.set(callbackId, { success: success, fail: fail });
      if (isOpen()) socket.send(text);
      else outbox.push(text);
    }

    // Device messages (touches, closing an ad) only make sense now: they are dropped while offline.
    function sendNow(message) {
      if (!isOpen()) return false;
      socket.send(JSON.stringify(message));
      return true;
    }

    // -- Native to page --

    function receive(text) {
      let message;
      try {
        message = JSON.parse(text);
      } catch (error) {
        console.error("quilvorenta: unreadable message from the app", error);
        return;
      }
      switch (message && message.type) {
        case "result":
          answer(message);
          break;
        case "event":
          if (typeof message.name !== "string" || message.name === "") break;
          announce(message.name, message.data);
          break;
        case "load":
          follow(message.page);
          break;
        case "scene":
          frame.show(message);
          break;
        case "error":
          console.warn("quilvorenta: the app refused a message: " + message.message);
          // A refused call names its callback: it fails there instead of waiting forever.
          if (typeof message.callbackId === "string") {
            answer({ callbackId: message.callbackId, status: STATUS_ERROR, message: message.message });
          }
          break;
        default:
          break;
      }
    }

    function answer(result) {
      const entry = callbacks.get(result.callbackId);
      if (!entry) return; // another page's call
      if (!result.keepCallback) callbacks.delete(result.callbackId);
      if (result.status === STATUS_NO_RESULT) return;
      call(result.status === STATUS_OK ? entry.success : entry.fail, result.message);
    }

    function follow(page) {
      if (typeof page !== "string" || page === "") return;
      const target = new URL(page, location.origin + "/");
      if (target.origin === location.origin && target.pathname !== location.pathname) {
        location.replace(target.href);
      }
    }

    // -- Touches, in screen points, from the page and from what is drawn over it --

    const touches = new Map(); // "source:pointerId" -> {id, x, y}, while down and told to the app
    let nextTouchId = 1;

    function sendTouch(changedKey, phase) {
      const list = [];
      touches.forEach(function (touch, key) {
        list.push({ id: touch.id, phase: key === changedKey ? phase : "stationary", x: touch.x, y: touch.y });
      });
      return sendNow({ type: "touch", touches: list });
    }

    function touch(key, phase, point) {
      let known = touches.get(key);
      if (phase === "began") {
        if (known) return; // a second press of the same pointer
        known = { id: nextTouchId++, x: point.x, y: point.y };
        touches.set(key, known);
        if (!sendTouch(key, "began")) touches.delete(key);
        return;
      }
      if (!known) return;
      if (phase === "moved" && known.x === point.x && known.y === point.y) return;
      known.x = point.x;
      known.y = point.y;
      sendTouch(key, phase);
      if (phase === "ended" || phase === "cancelled") touches.delete(key);
    }

    function cancelAllTouches(tellTheApp, source) {
      Array.from(touches.keys()).forEach(function (key) {
        if (source && !key.startsWith(source + ":")) return;
        if (tellTheApp) sendTouch(key, "cancelled");
        touches.delete(key);
      });
    }

    listenForTouches(window, "screen", frame.screenPoint, touch);
    window.addEventListener("pagehide", function () {
      cancelAllTouches(true);
    });

    window[SCREEN_LINK] = Object.freeze({
      // The page in the frame links itself; a new page replaces the one before.
      attach: function (page) {
        framedPage = page;
        return Object.freeze({
          exec: exec,
          connected: isOpen,
          touch: touch,
          cancelTouches: function () {
            cancelAllTouches(true, "page");
          },
        });
      },
    });
    window.quilvorenta = Object.freeze({
      exec: exec,
      get connected() {
        return isOpen();
      },
    });

    frame.onDismissAd = function () {
      sendNow({ type: "dismissAd" });
    };
    // The page as served becomes the frame: the rest of its text is read as inert text (its own
    // scripts run in the inner frame instead), and the frame is built once it has been read.
    if (document.readyState === "loading") {
      document.write("<plaintext hidden>");
      document.addEventListener("DOMContentLoaded", start);
    } else {
      start();
    }

    function start() {
      frame.start();
      connect();
    }
  }

  // ---- The frame: the screen in the window, the page in it, and the scene over it ----

  function makeFrame() {
    let screenBox = null; // the screen, in screen points, scaled to the window
    let pageFrame = null;
    let layer = null;
    let size = null; // {width, height} in points, once the app has said
    let scale = 1;
    let pageHtml = null;
    let pageTitle = "";
    const scene = { bannerBox: null, adOverlay: null, markerImages: new Map() };
    const api = {
      onDismissAd: function () {},
      start: start,
      show: show,
      screenPoint: screenPoint,
    };

    // Replaces what the window shows with the screen; the page comes into it from its address.
    function start() {
      pageTitle = document.title;
      const root = document.documentElement;
      while (root.firstChild) root.removeChild(root.firstChild);
      const head = root.appendChild(document.createElement("head"));
      const icon = head.appendChild(document.createElement("link"));
      icon.setAttribute("rel", "icon");
      icon.setAttribute("href", "data:,"); // the app has no icon to ask the server for
      document.title = pageTitle;
      const body = document.createElement("body");
      root.appendChild(body);
      root.style.cssText = "height:100%;background:#2a2e37;";
      body.style.cssText = "margin:0;height:100%;overflow:hidden;";

      screenBox = document.createElement("div");
      screenBox.id = "quilvorenta-screen";
      screenBox.style.cssText =
        "position:absolute;left:0;top:0;overflow:hidden;background:#fff;transform-origin:0 0;" +
        "box-shadow:0 0 0 1px #000,0 8px 32px rgba(0,0,0,0.5);visibility:hidden;";
      layer = document.createElement("div");
      layer.id = "quilvorenta-scene";
      layer.setAttribute("aria-hidden", "true");
      layer.style.cssText = "position:absolute;left:0;top:0;right:0;bottom:0;overflow:hidden;pointer-events:none;";
      screenBox.appendChild(layer);
      body.appendChild(screenBox);
      window.addEventListener("resize", fit);
      loadPage();
    }

    function loadPage() {
      fetch(location.href, { cache: "no-store", credentials: "same-origin" })
        .then(function (response) {
          if (!response.ok) throw new Error("status " + response.status);
          return response.text();
        })
        .then(function (html) {
          pageHtml = withBase(html, location.href);
          placePage();
        })
        .catch(function (error) {
          console.error("quilvorenta: cannot load the page into the screen", error);
          setTimeout(loadPage, LAST_RETRY_MS);
        });
    }

    // The page is placed once both its text and the screen's size are known, so that it first
    // lays out at the right size.
    function placePage() {
      if (pageFrame || pageHtml === null || size === null) return;
      pageFrame = document.createElement("iframe");
      pageFrame.id = "quilvorenta-page";
      pageFrame.title = pageTitle || "app";
      pageFrame.style.cssText = "position:absolute;left:0;top:0;width:100%;height:100%;border:0;display:block;";
      pageFrame.srcdoc = pageHtml;
      screenBox.insertBefore(pageFrame, layer);
    }

    function show(message) {
      resize(message.screen);
      drawMarkers(Array.isArray(message.markers) ? message.markers : []);
      drawBanner(message.banner);
      drawPresentedAd(message.presented);
    }

    function resize(screen) {
      const next = validSize(screen) || size || DEFAULT_SCREEN;
      if (size && size.width === next.width && size.height === next.height) return;
      size = { width: next.width, height: next.height };
      screenBox.style.width = size.width + "px";
      screenBox.style.height = size.height + "px";
      screenBox.dataset.width = String(size.width);
      screenBox.dataset.height = String(size.height);
      fit();
      screenBox.style.visibility = "visible";
      placePage();
    }

    // Centred, and scaled down (never up) to fit the window.
    function fit() {
      if (!size) return;
      const room = fitScale(size, { width: window.innerWidth, height: window.innerHeight }, WINDOW_MARGIN);
      scale = room.scale;
      screenBox.style.transform =
        "translate(" + room.left + "px," + room.top + "px) scale(" + scale + ")";
      screenBox.dataset.scale = String(scale);
    }

    // A point of the window as a point of the screen.
    function screenPoint(event) {
      if (!size) return null;
      const box = screenBox.getBoundingClientRect();
      const x = (event.clientX - box.left) / scale;
      const y = (event.clientY - box.top) / scale;
      return { x: x, y: y, onScreen: x >= 0 && y >= 0 && x <= size.width && y <= size.height };
    }

    // -- What the native screen shows above the web view, in screen points --

    function drawMarkers(markers) {
      const seen = new Set();
      markers.forEach(function (marker) {
        const tag = String(marker.tag);
        seen.add(tag);
        let img = scene.markerImages.get(tag);
        if (!img) {
          img = document.createElement("img");
          img.className = "quilvorenta-marker";
          img.src = MARKER_IMAGE;
          img.alt = "";
          img.draggable = false;
          img.style.cssText = "position:absolute;pointer-events:none;";
          img.dataset.tag = tag;
          layer.appendChild(img);
          scene.markerImages.set(tag, img);
        }
        // The app sets a fading marker's end state at once; the page shows the way there.
        img.style.transition = marker.fading
          ? ["left", "top", "width", "height", "opacity"]
              .map(function (property) {
                return property + " " + MARKER_FADE_SECONDS + "s";
              })
              .join(", ")
          : "none";
        img.dataset.fading = marker.fading ? "true" : "false";
        img.style.left = px(marker.x - marker.width / 2);
        img.style.top = px(marker.y - marker.height / 2);
        img.style.width = px(marker.width);
        img.style.height = px(marker.height);
        img.style.opacity = String(marker.alpha);
      });
      scene.markerImages.forEach(function (img, tag) {
        if (seen.has(tag)) return;
        img.remove();
        scene.markerImages.delete(tag);
      });
    }

    function drawBanner(banner) {
      if (!banner) {
        if (scene.bannerBox) scene.bannerBox.remove();
        scene.bannerBox = null;
        return;
      }
      let box = scene.bannerBox;
      if (!box) {
        box = scene.bannerBox = document.createElement("div");
        box.id = "quilvorenta-banner";
        box.textContent = "Ad banner";
        box.style.cssText =
          "position:absolute;box-sizing:border-box;display:flex;align-items:center;" +
          "justify-content:center;background:#fff7d6;border:1px solid #c9a400;color:#6b5800;" +
          "font:12px/1.2 system-ui,sans-serif;pointer-events:none;";
        layer.appendChild(box);
      }
      box.style.left = px(banner.x);
      box.style.top = px(banner.y);
      box.style.width = px(banner.width);
      box.style.height = px(banner.height);
      box.style.display = banner.visible ? "flex" : "none";
      box.dataset.visible = banner.visible ? "true" : "false";
    }

    function drawPresentedAd(presented) {
      if (!presented) {
        if (scene.adOverlay) scene.adOverlay.remove();
        scene.adOverlay = null;
        return;
      }
      if (scene.adOverlay && scene.adOverlay.dataset.kind === presented) return;
      if (scene.adOverlay) scene.adOverlay.remove();
      const overlay = (scene.adOverlay = document.createElement("div"));
      overlay.id = "quilvorenta-presented-ad";
      overlay.dataset.kind = presented;
      overlay.setAttribute("role", "dialog");
      overlay.style.cssText =
        "position:absolute;left:0;top:0;right:0;bottom:0;display:flex;flex-direction:column;" +
        "align-items:center;justify-content:center;gap:16px;background:rgba(20,20,30,0.92);" +
        "color:#fff;font:18px/1.3 system-ui,sans-serif;pointer-events:auto;";
      const title = document.createElement("div");
      title.textContent = presented === "rewardvideo" ? "Rewarded video ad" : "Interstitial ad";
      const close = document.createElement("button");
      close.id = "quilvorenta-close-ad";
      close.type = "button";
      close.textContent = "Close ad";
      close.style.cssText = "font:16px system-ui,sans-serif;padding:8px 20px;cursor:pointer;";
      close.addEventListener("click", function () {
        api.onDismissAd();
      });
      overlay.appendChild(title);
      overlay.appendChild(close);
      layer.appendChild(overlay);
    }

    return api;
  }

  // ---- Small pieces shared by both sides ----

  function validSize(screen) {
    if (!screen || typeof screen !== "object") return null;
    const width = Number(screen.width);
    const height = Number(screen.height);
    if (!(width > 0 && height > 0 && isFinite(width) && isFinite(height))) return null;
    return { width: width, height: height };
  }

  // Where a screen of `size` sits in a window of `room`: centred, and scaled down to leave
  // `margin` around it when the window is smaller.
  function fitScale(size, room, margin) {
    const scale = Math.min(
      1,
      Math.max(room.width - 2 * margin, 1) / size.width,
      Math.max(room.height - 2 * margin, 1) / size.height
    );
    return {
      scale: scale,
      left: Math.round((room.width - size.width * scale) / 2),
      top: Math.round((room.height - size.height * scale) / 2),
    };
  }

  // The page's text with a <base> first in its head, so that it resolves its own addresses as
  // it would at `address`.
  function withBase(html, address) {
    const base = '<base href="' + address.replace(/&/g, "&amp;").replace(/"/g, "&quot;") + '">';
    const head = /<head(\s[^>]*)?>/i.exec(html);
    if (head) return html.slice(0, head.index + head[0].length) + base + html.slice(head.index + head[0].length);
    return base + html;
  }

  // The data's properties are readable on the event itself (event.adType) and as event.detail.
  function fireDocumentEvent(target, name, data) {
    const view = target.defaultView || window;
    const detail = data !== null && typeof data === "object" ? data : {};
    const event = new view.CustomEvent(name, { detail: detail });
    Object.keys(detail).forEach(function (key) {
      if (!(key in event)) Object.defineProperty(event, key, { value: detail[key], enumerable: true });
    });
    target.dispatchEvent(event);
  }

  // Pointer events of `target` as touches: `report(key, phase, point)` with the point in screen
  // points that `pointOf(event)` gives; a touch begins only on the screen.
  function listenForTouches(target, source, pointOf, report) {
    function handler(phase) {
      return function (event) {
        const point = pointOf(event);
        if (!point || (phase === "began" && !point.onScreen)) return;
        report(source + ":" + event.pointerId, phase, { x: point.x, y: point.y });
      };
    }
    const listening = { capture: true, passive: true };
    target.addEventListener("pointerdown", handler("began"), listening);
    target.addEventListener("pointermove", handler("moved"), listening);
    target.addEventListener("pointerup", handler("ended"), listening);
    target.addEventListener("pointercancel", handler("cancelled"), listening);
  }

  function call(callback, value) {
    if (typeof callback !== "function") return;
    try {
      callback(value);
    } catch (error) {
      console.error(error); // a failing callback must not stop the messages after it
    }
  }

  function answerLater(callback, message) {
    setTimeout(function () {
      call(callback, message);
    }, 0);
  }

  function utf8Length(text) {
    // Cheap bound first: a UTF-16 unit never takes more than three bytes.
    return text.length * 3 <= MAX_MESSAGE_BYTES ? text.length : new TextEncoder().encode(text).length;
  }

  function px(value) {
    return (Number(value) || 0) + "px";
  }
})();
