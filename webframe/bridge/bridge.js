// Injected into the top frame of every window at document start, before any
// page script. It gives the page window.__WEBFRAME__.invoke(name, args) and
// signs each call with the window's secret. The secret lives only in this
// closure: no global, property or function source text reveals it, so a
// frame that reaches the message handler directly cannot make a call count.
(function () {
  "use strict";
  var SECRET = "__WEBFRAME_SECRET__";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.webframe;
  if (!handler || typeof handler.postMessage !== "function") return;
  // Taken now, so that a page script replacing postMessage later cannot
  // see the secret go by.
  var post = handler.postMessage.bind(handler);
  var parse = JSON.parse;

  // The native side rejects with the JSON text of the rejection value;
  // turn it back into that value so `await invoke()` throws exactly it.
  function rejectionValue(error) {
    var text = error !== null && typeof error === "object" && "message" in error ? error.message : error;
    if (typeof text !== "string") return error;
    try {
      return parse(text);
    } catch {
      return error;
    }
  }

  function invoke(name, args) {
    var call = { secret: SECRET, name: String(name), args: args === undefined ? null : args };
    var sent;
    try {
      sent = post(call);
    } catch (error) {
      return Promise.reject(error);
    }
    // Results arrive as JSON text, so the key order a command chose stays.
    return Promise.resolve(sent).then(
      function (text) {
        return typeof text === "string" ? parse(text) : text;
      },
      function (error) {
        throw rejectionValue(error);
      },
    );
  }

  Object.defineProperty(window, "__WEBFRAME__", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
