import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { describe, expect, it, vi } from "vitest";

const source = readFileSync(new URL("./bridge.js", import.meta.url), "utf8");
const SECRET = "5ec7".repeat(16);

type Post = (message: unknown) => unknown;

// A page as WebKit gives it to the injected script: a message handler
// whose postMessage returns a promise.
// The page's window as the tests poke at it: the injected global, eval and
// the stand-in message handler.
type PageWindow = Record<string, unknown> & {
  eval(code: string): unknown;
  webkit?: unknown;
  __WEBFRAME__: { invoke(name: string, args?: unknown): Promise<unknown> };
};

function page(post: Post) {
  const dom = new JSDOM("<!doctype html><p>page</p>", { runScripts: "outside-only" });
  const win = dom.window as unknown as PageWindow;
  const handler = { postMessage: vi.fn(post) };
  win.webkit = { messageHandlers: { webframe: handler } };
  win.eval(source.replace("__WEBFRAME_SECRET__", SECRET));
  return { win, handler };
}

describe("bridge.js", () => {
  it("posts name, args and the secret, and resolves with the native value", async () => {
    const { win, handler } = page(() => Promise.resolve('{"echoed":"hi","after":1}'));
    const result = await win.__WEBFRAME__.invoke("echo", { text: "hi" });
    expect(result).toEqual({ echoed: "hi", after: 1 });
    expect(Object.keys(result as object)).toEqual(["echoed", "after"]);
    expect(handler.postMessage).toHaveBeenCalledWith({ secret: SECRET, name: "echo", args: { text: "hi" } });

    await win.__WEBFRAME__.invoke("list_apps");
    expect(handler.postMessage).toHaveBeenLastCalledWith({ secret: SECRET, name: "list_apps", args: null });
  });

  it("throws exactly the value the command rejected with", async () => {
    const cases: Array<[unknown, unknown]> = [
      ["Failed to read app.json for 'x': gone", "Failed to read app.json for 'x': gone"],
      [{ code: 3, why: "exit" }, { code: 3, why: "exit" }],
      [null, null],
    ];
    for (const [value, expected] of cases) {
      const { win } = page(() => Promise.reject(new Error(JSON.stringify(value))));
      await expect(win.__WEBFRAME__.invoke("start_node", {})).rejects.toEqual(expected);
    }
    // A rejection the native side did not encode is passed on unchanged.
    const raw = new Error("not JSON");
    const { win } = page(() => Promise.reject(raw));
    await expect(win.__WEBFRAME__.invoke("x")).rejects.toBe(raw);
  });

  it("keeps the secret out of every global and function text", async () => {
    const { win, handler } = page(() => Promise.resolve(null));
    const api = win.__WEBFRAME__;
    expect(Object.getOwnPropertyNames(api)).toEqual(["invoke"]);
    expect(String(api.invoke)).not.toContain(SECRET);
    const leaks = Object.getOwnPropertyNames(win).filter((key) => {
      try {
        return JSON.stringify(win[key] ?? null)?.includes(SECRET);
      } catch {
        return false;
      }
    });
    expect(leaks).toEqual([]);

    // A page that swaps postMessage after start-up never sees a call.
    const spy = vi.fn();
    handler.postMessage = spy;
    await api.invoke("echo", {});
    expect(spy).not.toHaveBeenCalled();
  });

  it("cannot be overwritten, redefined or extended", () => {
    const { win } = page(() => Promise.resolve(null));
    const api = win.__WEBFRAME__;
    expect(() => win.eval('"use strict"; window.__WEBFRAME__ = { invoke() {} };')).toThrow();
    win.eval("window.__WEBFRAME__ = 1; delete window.__WEBFRAME__;");
    expect(() => win.eval('Object.defineProperty(window, "__WEBFRAME__", { value: 2 })')).toThrow();
    expect(() => win.eval('"use strict"; window.__WEBFRAME__.invoke = function () {};')).toThrow();
    expect(win.__WEBFRAME__).toBe(api);
  });

  it("defines nothing where no message handler exists (frames other than the top one)", () => {
    const dom = new JSDOM("<!doctype html>", { runScripts: "outside-only" });
    const win = dom.window as unknown as PageWindow;
    win.eval(source.replace("__WEBFRAME_SECRET__", SECRET));
    expect(win.__WEBFRAME__).toBeUndefined();
  });
});
