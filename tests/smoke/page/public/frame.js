// Runs inside the sandboxed srcdoc frame: tries every way to call a command and
// reports what happened to the parent page.
(function () {
  "use strict";
  function attempt(post) {
    try {
      return Promise.resolve(post()).then(
        function (value) { return "resolved: " + JSON.stringify(value); },
        function (error) { return "rejected: " + String(error && error.message !== undefined ? error.message : error); }
      );
    } catch (error) {
      return Promise.resolve("threw: " + String(error));
    }
  }
  var report = { bridge: typeof window.__WEBFRAME__, parent: "", guessed: "", nosecret: "" };
  try {
    report.parent = typeof window.parent.__WEBFRAME__;
  } catch (error) {
    report.parent = "blocked: " + error.name;
  }
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.webframe;
  var done;
  if (!handler) {
    report.guessed = report.nosecret = "no handler";
    done = Promise.resolve();
  } else {
    done = attempt(function () {
      return handler.postMessage({ secret: "0000000000000000000000000000000000000000000000000000000000000000", name: "echo", args: { text: "x" } });
    }).then(function (r) {
      report.guessed = r;
      return attempt(function () { return handler.postMessage({ name: "echo", args: { text: "x" } }); });
    }).then(function (r) {
      report.nosecret = r;
    });
  }
  var ready = false;
  function send() {
    window.parent.postMessage({ type: "frame-report", report: report }, "*");
  }
  // The parent asks again in case it was not listening yet.
  window.addEventListener("message", function (e) {
    if (e.source === window.parent && e.data === "probe" && ready) send();
  });
  done.then(function () {
    ready = true;
    document.getElementById("state").textContent = JSON.stringify(report);
    send();
  });
})();
