// The page side of the Quilvorenta bridge. Served by the app's own server; talks to the native side
// over one WebSocket, one JSON message per text frame.
//
//   window.quilvorenta.exec(success, fail, service, action, args)
//     calls a native plug-in; success(message) or fail(message) is called once with the answer.
//
// It also fires the native side's document events, follows its page loads, forwards the page's
// touches, and draws what the native screen shows above the web view (touch markers, the banner, a
// full-screen ad) on a layer on top of the page.
(function () {
  "use strict";
  if (window.quilvorenta) return;

  const SOCKET_PATH = "/quilvorenta/bridge";
  const MARKER_IMAGE = "/quilvorenta/marker.png";
  const MAX_MESSAGE_BYTES = 32 * 1024 * 1024; // the server closes a socket that sends more
  const MARKER_FADE_SECONDS = 0.3;
  const FIRST_RETRY_MS = 250;
  const LAST_RETRY_MS = 5000;
  const STATUS_OK = 1;
  const STATUS_NO_RESULT = 0;

  // Several pages may share the app: callback ids carry this page's own prefix, since answers go
  // to every open page.
  const pageId = Math.random().toString(36).slice(2, 10);
  let nextCallback = 1;
  const callbacks = new Map(); // callbackId -> {success, fail}
  const outbox = []; // page calls made while no socket is open, in order
  let socket = null;
  let retryDelay = FIRST_RETRY_MS;

  // ---- The socket ----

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
      announce("quilvorenta:connected");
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

  function announce(name, detail) {
    document.dispatchEvent(new CustomEvent(name, { detail: detail || {} }));
  }

  function utf8Length(text) {
    // Cheap bound first: a UTF-16 unit never takes more than three bytes.
    return text.length * 3 <= MAX_MESSAGE_BYTES ? text.length : new TextEncoder().encode(text).length;
  }

  // ---- Page to native ----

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

  function answerLater(callback, message) {
    setTimeout(function () {
      call(callback, message);
    }, 0);
  }

  // Device messages (touches, closing an ad) only make sense now: they are dropped while offline.
  function sendNow(message) {
    if (!isOpen()) return false;
    socket.send(JSON.stringify(message));
    return true;
  }

  // ---- Native to page ----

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
        fireDocumentEvent(message.name, message.data);
        break;
      case "load":
        follow(message.page);
        break;
      case "scene":
        drawScene(message);
        break;
      case "error":
        console.warn("quilvorenta: the app refused a message: " + message.message);
        break;
      default:
        break;
    }
  }

  function call(callback, value) {
    if (typeof callback !== "function") return;
    try {
      callback(value);
    } catch (error) {
      console.error(error); // a failing callback must not stop the messages after it
    }
  }

  function answer(result) {
    const entry = callbacks.get(result.callbackId);
    if (!entry) return;
    if (!result.keepCallback) callbacks.delete(result.callbackId);
    if (result.status === STATUS_NO_RESULT) return;
    call(result.status === STATUS_OK ? entry.success : entry.fail, result.message);
  }

  // The data's properties are readable on the event itself (event.adType) and as event.detail.
  function fireDocumentEvent(name, data) {
    if (typeof name !== "string" || name === "") return;
    const detail = data !== null && typeof data === "object" ? data : {};
    const event = new CustomEvent(name, { detail: detail });
    Object.keys(detail).forEach(function (key) {
      if (!(key in event)) Object.defineProperty(event, key, { value: detail[key], enumerable: true });
    });
    document.dispatchEvent(event);
  }

  function follow(page) {
    if (typeof page !== "string" || page === "") return;
    const target = new URL(page, location.origin + "/");
    if (target.origin === location.origin && target.pathname !== location.pathname) {
      location.replace(target.href);
    }
  }

  // ---- Touches: page coordinates are screen points ----

  const touches = new Map(); // pointerId -> {x, y}, while down and announced to the app

  function sendTouch(changedId, phase) {
    const list = [];
    touches.forEach(function (point, id) {
      list.push({ id: id, phase: id === changedId ? phase : "stationary", x: point.x, y: point.y });
    });
    return sendNow({ type: "touch", touches: list });
  }

  function onPointerDown(event) {
    touches.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (!sendTouch(event.pointerId, "began")) touches.delete(event.pointerId);
  }

  function onPointerMove(event) {
    const point = touches.get(event.pointerId);
    if (!point || (point.x === event.clientX && point.y === event.clientY)) return;
    point.x = event.clientX;
    point.y = event.clientY;
    sendTouch(event.pointerId, "moved");
  }

  function pointerEnded(phase) {
    return function (event) {
      const point = touches.get(event.pointerId);
      if (!point) return;
      point.x = event.clientX;
      point.y = event.clientY;
      sendTouch(event.pointerId, phase);
      touches.delete(event.pointerId);
    };
  }

  function cancelAllTouches(tellTheApp) {
    Array.from(touches.keys()).forEach(function (id) {
      if (tellTheApp) sendTouch(id, "cancelled");
      touches.delete(id);
    });
  }

  const listening = { capture: true, passive: true };
  window.addEventListener("pointerdown", onPointerDown, listening);
  window.addEventListener("pointermove", onPointerMove, listening);
  window.addEventListener("pointerup", pointerEnded("ended"), listening);
  window.addEventListener("pointercancel", pointerEnded("cancelled"), listening);
  window.addEventListener("pagehide", function () {
    cancelAllTouches(true);
  });

  // ---- The scene: what the native screen shows above the web view ----

  let layer = null;
  let bannerBox = null;
  let adOverlay = null;
  const markerImages = new Map(); // tag -> img
  let pendingScene = null;

  function px(value) {
    return (Number(value) || 0) + "px";
  }

  function ensureLayer() {
    if (layer) return true;
    if (!document.body) return false;
    layer = document.createElement("div");
    layer.id = "quilvorenta-scene";
    layer.setAttribute("aria-hidden", "true");
    layer.style.cssText =
      "position:fixed;left:0;top:0;width:100vw;height:100vh;overflow:hidden;" +
      "pointer-events:none;z-index:2147483647;";
    document.body.appendChild(layer);
    return true;
  }

  function drawScene(scene) {
    if (!ensureLayer()) {
      pendingScene = scene; // drawn once the body exists
      return;
    }
    drawMarkers(Array.isArray(scene.markers) ? scene.markers : []);
    drawBanner(scene.banner);
    drawPresentedAd(scene.presented);
  }

  function drawMarkers(markers) {
    const seen = new Set();
    markers.forEach(function (marker) {
      const tag = String(marker.tag);
      seen.add(tag);
      let img = markerImages.get(tag);
      if (!img) {
        img = document.createElement("img");
        img.className = "quilvorenta-marker";
        img.src = MARKER_IMAGE;
        img.alt = "";
        img.draggable = false;
        img.style.cssText = "position:absolute;pointer-events:none;";
        img.dataset.tag = tag;
        layer.appendChild(img);
        markerImages.set(tag, img);
      }
      // The app sets a fading marker's end state at once; the page shows the way there.
      img.style.transition = marker.fading
        ? "left " + MARKER_FADE_SECONDS + "s, top " + MARKER_FADE_SECONDS + "s, width " +
          MARKER_FADE_SECONDS + "s, height " + MARKER_FADE_SECONDS + "s, opacity " + MARKER_FADE_SECONDS + "s"
        : "none";
      img.dataset.fading = marker.fading ? "true" : "false";
      img.style.left = px(marker.x - marker.width / 2);
      img.style.top = px(marker.y - marker.height / 2);
      img.style.width = px(marker.width);
      img.style.height = px(marker.height);
      img.style.opacity = String(marker.alpha);
    });
    markerImages.forEach(function (img, tag) {
      if (seen.has(tag)) return;
      img.remove();
      markerImages.delete(tag);
    });
  }

  function drawBanner(banner) {
    if (!banner) {
      if (bannerBox) bannerBox.remove();
      bannerBox = null;
      return;
    }
    if (!bannerBox) {
      bannerBox = document.createElement("div");
      bannerBox.id = "quilvorenta-banner";
      bannerBox.textContent = "Ad banner";
      bannerBox.style.cssText =
        "position:absolute;box-sizing:border-box;display:flex;align-items:center;" +
        "justify-content:center;background:#fff7d6;border:1px solid #c9a400;color:#6b5800;" +
        "font:12px/1.2 system-ui,sans-serif;pointer-events:none;";
      layer.appendChild(bannerBox);
    }
    bannerBox.style.left = px(banner.x);
    bannerBox.style.top = px(banner.y);
    bannerBox.style.width = px(banner.width);
    bannerBox.style.height = px(banner.height);
    bannerBox.style.display = banner.visible ? "flex" : "none";
    bannerBox.dataset.visible = banner.visible ? "true" : "false";
  }

  function drawPresentedAd(presented) {
    if (!presented) {
      if (adOverlay) adOverlay.remove();
      adOverlay = null;
      return;
    }
    if (adOverlay && adOverlay.dataset.kind === presented) return;
    if (adOverlay) adOverlay.remove();
    adOverlay = document.createElement("div");
    adOverlay.id = "quilvorenta-presented-ad";
    adOverlay.dataset.kind = presented;
    adOverlay.setAttribute("role", "dialog");
    adOverlay.style.cssText =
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
      sendNow({ type: "dismissAd" });
    });
    adOverlay.appendChild(title);
    adOverlay.appendChild(close);
    layer.appendChild(adOverlay);
  }

  document.addEventListener("DOMContentLoaded", function () {
    if (pendingScene) drawScene(pendingScene);
    pendingScene = null;
  });

  window.quilvorenta = Object.freeze({
    exec: exec,
    get connected() {
      return isOpen();
    },
  });

  connect();
})();
