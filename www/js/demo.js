// The demo pages: every native command the app offers, with its answer shown, and a live log of the
// ad events. Both start pages share this script; they differ only in layout.
(function () {
  "use strict";

  const panels = document.getElementById("panels");

  // ---- Small helpers ----

  function el(tag, attributes, children) {
    const node = document.createElement(tag);
    Object.entries(attributes || {}).forEach(function ([name, value]) {
      if (name === "text") node.textContent = value;
      else if (name === "class") node.className = value;
      else if (name in node && typeof value !== "string") node[name] = value;
      else node.setAttribute(name, value);
    });
    (children || []).forEach(function (child) {
      node.appendChild(typeof child === "string" ? document.createTextNode(child) : child);
    });
    return node;
  }

  function panel(title, id, children) {
    panels.appendChild(el("section", { class: "panel", id: id }, [el("h2", { text: title })].concat(children)));
  }

  function button(id, label, onClick) {
    const b = el("button", { id: id, type: "button", text: label });
    b.addEventListener("click", onClick);
    return b;
  }

  function field(id, label, attributes) {
    const input = el("input", Object.assign({ id: id, type: "text" }, attributes || {}));
    return el("label", { class: "field" }, [el("span", { text: label }), input]);
  }

  function checkbox(id, label, checked) {
    const input = el("input", { id: id, type: "checkbox" });
    input.checked = !!checked;
    return el("label", { class: "check" }, [input, el("span", { text: label })]);
  }

  function select(id, label, options, chosen) {
    const list = el(
      "select",
      { id: id },
      options.map(function ([value, text]) {
        const option = el("option", { value: String(value), text: text });
        if (String(value) === String(chosen)) option.selected = true;
        return option;
      })
    );
    return el("label", { class: "field" }, [el("span", { text: label }), list]);
  }

  function value(id) {
    return document.getElementById(id).value;
  }

  function checked(id) {
    return document.getElementById(id).checked;
  }

  // Per tab; a browser that keeps no storage just forgets.
  function remembered(key) {
    try {
      return window.sessionStorage.getItem(key);
    } catch (error) {
      return null;
    }
  }

  function remember(key, text) {
    try {
      if (text === null) window.sessionStorage.removeItem(key);
      else window.sessionStorage.setItem(key, text);
    } catch (error) {
      // nothing to keep it in
    }
  }

  function answerBox(id) {
    return el("output", { id: id, class: "answer", "data-status": "none", text: "–" });
  }

  // Shows an answer as the page received it: a text in quotes, null as null.
  function show(outputId, command, status, message) {
    const out = document.getElementById(outputId);
    out.dataset.status = status;
    out.dataset.command = command;
    out.textContent = (status === "fail" ? "error: " : "") + JSON.stringify(message);
  }

  // ---- Calls ----

  const callLog = el("ol", { id: "call-log", class: "log" });

  function logCall(service, action, args, status, message) {
    const shown = args.map(function (arg) {
      const text = typeof arg === "string" && arg.length > 60 ? arg.slice(0, 57) + "…" : arg;
      return JSON.stringify(text);
    });
    const item = el("li", { "data-status": status }, [
      el("code", { text: service + "." + action + "(" + shown.join(", ") + ")" }),
      " → ",
      el("strong", { text: (status === "fail" ? "error " : "") + JSON.stringify(message) }),
    ]);
    callLog.insertBefore(item, callLog.firstChild);
    while (callLog.children.length > 50) callLog.removeChild(callLog.lastChild);
  }

  // Runs one native call; answers show in `outputId` (when given) and in the call log.
  function call(service, action, args, outputId) {
    const label = action === "send" ? args[0] : action;
    return new Promise(function (resolve) {
      window.quilvorenta.exec(
        function (message) {
          logCall(service, action, args, "ok", message);
          if (outputId) show(outputId, label, "ok", message);
          resolve(message);
        },
        function (message) {
          logCall(service, action, args, "fail", message);
          if (outputId) show(outputId, label, "fail", message);
          resolve(message);
        },
        service,
        action,
        args
      );
    });
  }

  function send(command, parameter, outputId) {
    return call("SendCommand", "send", parameter === undefined ? [command] : [command, parameter], outputId);
  }

  // ---- Settings ----

  const settings = [
    { name: "favColors", set: "setFavColors", get: "getFavColors", hint: "red,#00ff00" },
    { name: "touchGesture", set: "setTouchGesture", get: "getTouchGesture", hint: "true / false" },
    { name: "listView", set: "setListView", get: "getListView", hint: "grid" },
    { name: "sizeList", set: "setSizeList", get: "getSizeList", hint: "S,M,L" },
    { name: "qt", set: "setQT", get: "getQT", hint: "any text" },
    { name: "pe", set: "setPE", get: "getPE", hint: "any text" },
    { name: "rate", set: "setRate", get: "getRate", hint: "yes / no" },
    { name: "fontIndex", set: "setFontIndex", get: "getFontIndex", hint: "3" },
    { name: "language", set: "setLanguage", get: "getLanguage", hint: "en" },
  ];

  const rows = settings.map(function (s) {
    return el("div", { class: "row setting", "data-setting": s.name }, [
      field("value-" + s.name, s.name, { placeholder: s.hint }),
      el("div", { class: "buttons" }, [
        button(s.set, "Set", function () {
          send(s.set, value("value-" + s.name), "answer-" + s.name);
        }),
        button(s.get, "Get", function () {
          send(s.get, undefined, "answer-" + s.name);
        }),
      ]),
      answerBox("answer-" + s.name),
    ]);
  });
  rows.push(
    el("div", { class: "row setting" }, [
      el("span", { class: "field-label", text: "safe area, bottom" }),
      el("div", { class: "buttons" }, [
        button("getSafeAreaInsetsBottom", "Get", function () {
          send("getSafeAreaInsetsBottom", undefined, "answer-safeArea");
        }),
      ]),
      answerBox("answer-safeArea"),
    ])
  );
  panel("Settings", "settings", rows);

  // ---- Touch indicator and the app ----

  // The app has no getter for the switch and forgets it at every start: the tab keeps what it last
  // set, for a reload, and drops it when the app has been away (it starts with the switch off).
  const SHOWN_TOUCHES_KEY = "quilvorenta-demo:showTouches";
  const touchSwitch = checkbox("show-touches", "Show touches on screen", remembered(SHOWN_TOUCHES_KEY) === "true");
  touchSwitch.querySelector("input").addEventListener("change", function (event) {
    const flag = event.target.checked ? "true" : "false";
    send("setShowTouches", flag, "answer-showTouches").then(function () {
      remember(SHOWN_TOUCHES_KEY, flag);
    });
  });
  panel("Touches", "touches", [
    el("div", { class: "row" }, [touchSwitch, answerBox("answer-showTouches")]),
    el("div", { id: "touch-pad", class: "touch-pad", text: "Touch or drag here" }),
  ]);

  panel("App", "app", [
    el("div", { class: "row" }, [
      button("getBundleId", "Bundle kind", function () {
        call("GetBundleId", "getBundleId", [], "answer-bundleId");
      }),
      answerBox("answer-bundleId"),
    ]),
    el("div", { class: "row" }, [
      button("getMessageData", "Message data", function () {
        call("GetData", "getMessageData", [], "answer-messageData");
      }),
      answerBox("answer-messageData"),
    ]),
  ]);

  // ---- Picture ----

  const preview = el("img", { id: "picture-preview", class: "preview", alt: "" });
  const picker = el("input", { id: "picture-file", type: "file", accept: "image/png,image/jpeg" });
  picker.addEventListener("change", function () {
    const file = picker.files[0];
    if (file) preview.src = URL.createObjectURL(file);
  });
  panel("Picture", "picture", [
    el("div", { class: "row" }, [picker]),
    preview,
    el("div", { class: "row" }, [
      button("save-picture", "Save to photo album", function () {
        const file = picker.files[0];
        if (!file) {
          show("answer-picture", "saveImageDataToLibrary", "fail", "choose a picture first");
          return;
        }
        const reader = new FileReader();
        reader.onload = function () {
          // The plug-in wants bare base64: the data-URL prefix goes.
          const base64 = String(reader.result).replace(/^data:[^,]*,/, "");
          call("PhotoAlbumSaver", "saveImageDataToLibrary", [base64], "answer-picture");
        };
        reader.readAsDataURL(file);
      }),
      answerBox("answer-picture"),
    ]),
  ]);

  // ---- Ads ----

  const positions = [
    [1, "1 top left"], [2, "2 top centre"], [3, "3 top right"],
    [4, "4 left"], [5, "5 centre"], [6, "6 right"],
    [7, "7 bottom left"], [8, "8 bottom centre"], [9, "9 bottom right"], [10, "10 at x, y"],
  ];
  const sizes = ["SMART_BANNER", "BANNER", "LARGE_BANNER", "MEDIUM_RECTANGLE", "FULL_BANNER", "LEADERBOARD",
    "SKYSCRAPER", "CUSTOM"].map(function (s) { return [s, s]; });

  function bannerOptions() {
    const options = {
      adId: value("banner-adId") || undefined,
      adSize: value("banner-size"),
      position: Number(value("banner-position")),
      x: Number(value("banner-x")) || 0,
      y: Number(value("banner-y")) || 0,
      overlap: checked("banner-overlap"),
      autoShow: checked("banner-autoShow"),
      isTesting: checked("banner-isTesting"),
    };
    if (options.adSize === "CUSTOM") {
      options.width = Number(value("banner-width")) || 320;
      options.height = Number(value("banner-height")) || 50;
    }
    return options;
  }

  panel("Banner", "banner", [
    el("div", { class: "form" }, [
      field("banner-adId", "unit id", { placeholder: "optional" }),
      select("banner-size", "adSize", sizes, "SMART_BANNER"),
      select("banner-position", "position", positions, 8),
      field("banner-x", "x", { type: "number", value: "0" }),
      field("banner-y", "y", { type: "number", value: "0" }),
      field("banner-width", "width", { type: "number", value: "320" }),
      field("banner-height", "height", { type: "number", value: "50" }),
      checkbox("banner-overlap", "overlap", true),
      checkbox("banner-autoShow", "autoShow", true),
      checkbox("banner-isTesting", "isTesting", true),
    ]),
    el("div", { class: "buttons wrap" }, [
      button("createBanner", "Create", function () {
        call("AdMob", "createBanner", [bannerOptions()], "answer-banner");
      }),
      button("showBanner", "Show", function () {
        call("AdMob", "showBanner", [Number(value("banner-position"))], "answer-banner");
      }),
      button("showBannerAtXY", "Show at x, y", function () {
        call("AdMob", "showBannerAtXY", [Number(value("banner-x")) || 0, Number(value("banner-y")) || 0], "answer-banner");
      }),
      button("hideBanner", "Hide", function () {
        call("AdMob", "hideBanner", [], "answer-banner");
      }),
      button("removeBanner", "Remove", function () {
        call("AdMob", "removeBanner", [], "answer-banner");
      }),
    ]),
    answerBox("answer-banner"),
  ]);

  panel("Full-screen ads", "fullscreen", [
    el("div", { class: "row" }, [
      checkbox("fullscreen-autoShow", "show when loaded", false),
      checkbox("fullscreen-isTesting", "isTesting", true),
    ]),
    el("div", { class: "buttons wrap" }, [
      button("prepareInterstitial", "Prepare interstitial", function () {
        call("AdMob", "prepareInterstitial",
          [{ autoShow: checked("fullscreen-autoShow"), isTesting: checked("fullscreen-isTesting") }],
          "answer-interstitial");
      }),
      button("isInterstitialReady", "Ready?", function () {
        call("AdMob", "isInterstitialReady", [], "answer-interstitial");
      }),
      button("showInterstitial", "Show interstitial", function () {
        call("AdMob", "showInterstitial", [], "answer-interstitial");
      }),
    ]),
    answerBox("answer-interstitial"),
    el("div", { class: "buttons wrap" }, [
      button("prepareRewardVideoAd", "Prepare rewarded video", function () {
        call("AdMob", "prepareRewardVideoAd",
          [{ autoShow: checked("fullscreen-autoShow"), isTesting: checked("fullscreen-isTesting") }],
          "answer-rewardVideo");
      }),
      button("showRewardVideoAd", "Show rewarded video", function () {
        call("AdMob", "showRewardVideoAd", [], "answer-rewardVideo");
      }),
      button("getAdSettings", "Ad settings", function () {
        call("AdMob", "getAdSettings", [], "answer-rewardVideo");
      }),
    ]),
    answerBox("answer-rewardVideo"),
  ]);

  // ---- Logs ----

  const adEvents = el("ol", { id: "ad-events", class: "log" });
  ["onAdLoaded", "onAdFailLoad", "onAdPresent", "onAdWillPresent", "onAdDismiss", "onAdLeaveApp"].forEach(
    function (name) {
      document.addEventListener(name, function (event) {
        const details = Object.keys(event.detail || {})
          .map(function (key) {
            return key + "=" + JSON.stringify(event.detail[key]);
          })
          .join(" ");
        const item = el("li", { "data-event": name, "data-ad-type": String(event.adType) }, [
          el("time", { text: new Date().toLocaleTimeString() }),
          " ",
          el("strong", { text: name }),
          " ",
          el("code", { text: details }),
        ]);
        adEvents.insertBefore(item, adEvents.firstChild);
      });
    }
  );
  panel("Ad events", "events", [adEvents]);
  panel("Calls", "calls", [callLog]);

  // ---- Connection state ----

  const connection = document.getElementById("connection");
  let wasAway = false;
  function showConnection(state) {
    connection.dataset.state = state;
    connection.textContent = state;
  }
  document.addEventListener("quilvorenta:connected", function () {
    showConnection("connected");
    if (wasAway) {
      // The app may have restarted, and then shows no touches.
      wasAway = false;
      remember(SHOWN_TOUCHES_KEY, null);
      document.getElementById("show-touches").checked = false;
    }
  });
  document.addEventListener("quilvorenta:disconnected", function () {
    showConnection("disconnected");
    wasAway = true;
  });
  if (window.quilvorenta && window.quilvorenta.connected) showConnection("connected");

  // ---- What the app already holds, shown in the controls that mirror it ----

  settings.forEach(function (s) {
    send(s.get).then(function (stored) {
      const input = document.getElementById("value-" + s.name);
      if (typeof stored === "string" && input.value === "") input.value = stored;
    });
  });
})();
