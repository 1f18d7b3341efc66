import "./style.css";

interface Bridge {
  invoke(name: string, args?: unknown): Promise<unknown>;
}
type Outcome = { ok: true; value: unknown } | { ok: false; error: unknown };
interface Fetched {
  ok: boolean;
  status?: number;
  text?: string;
  type?: string | null;
  policy?: string | null;
  error?: string;
}
interface Violation {
  blockedURI: string;
  directive: string;
}

declare global {
  interface Window {
    __WEBFRAME__: Bridge;
    smoke: typeof smoke;
  }
}

const byId = (id: string) => document.getElementById(id) as HTMLElement;
const params = new URLSearchParams(location.search);
const violations: Violation[] = [];
document.addEventListener("securitypolicyviolation", (e) => {
  violations.push({ blockedURI: e.blockedURI, directive: e.violatedDirective });
});

async function outcome(p: Promise<unknown>): Promise<Outcome> {
  try {
    return { ok: true, value: await p };
  } catch (error) {
    return { ok: false, error };
  }
}

async function fetchText(url: string): Promise<Fetched> {
  try {
    const r = await fetch(url, { cache: "no-store" });
    return {
      ok: true,
      status: r.status,
      text: await r.text(),
      type: r.headers.get("content-type"),
      policy: r.headers.get("content-security-policy"),
    };
  } catch (error) {
    return { ok: false, error: String(error) };
  }
}

function median(values: number[]): number {
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

const smoke = {
  violations,
  invoke: (name: string, args?: unknown) => outcome(window.__WEBFRAME__.invoke(name, args)),
  fetchText,
  fetchLoopback: () => fetchText(`http://127.0.0.1:${params.get("port") ?? "9"}/`),
  fetchForeign: () => fetchText("http://example.invalid/"),

  // `batches` x `size` awaited echo calls, in milliseconds per call: the
  // median over batches (WebKit's clock ticks too coarsely to time one
  // call) and the mean over all.
  async benchRoundTrip(batches: number, size: number) {
    const perCall: number[] = [];
    const start = performance.now();
    for (let b = 0; b < batches; b++) {
      const t = performance.now();
      for (let i = 0; i < size; i++) await window.__WEBFRAME__.invoke("echo", { text: "x" });
      perCall.push((performance.now() - t) / size);
    }
    return { median: median(perCall), mean: (performance.now() - start) / (batches * size) };
  },

  // Time to fetch and read the 200 KB script, in milliseconds per fetch:
  // the median over `batches` batches of `size` fetches.
  async benchAsset(batches: number, size: number) {
    const perFetch: number[] = [];
    let bytes = 0;
    for (let b = 0; b < batches; b++) {
      const t = performance.now();
      for (let i = 0; i < size; i++) {
        const r = await fetch(`/bench/payload.js?b=${b}&i=${i}`, { cache: "no-store" });
        bytes = (await r.arrayBuffer()).byteLength;
      }
      perFetch.push((performance.now() - t) / size);
    }
    return { median: median(perFetch), bytes };
  },
};
window.smoke = smoke;

window.addEventListener("message", (e) => {
  const frame = byId("frame") as HTMLIFrameElement;
  if (e.source === frame.contentWindow && e.data?.type === "frame-report") {
    byId("frame-report").textContent = JSON.stringify(e.data.report);
  }
});

byId("fetch-loopback").addEventListener("click", async () => {
  byId("fetch").textContent = JSON.stringify(await smoke.fetchLoopback());
});
byId("fetch-foreign").addEventListener("click", async () => {
  byId("fetch").textContent = JSON.stringify(await smoke.fetchForeign());
});

async function start() {
  (byId("frame") as HTMLIFrameElement).contentWindow?.postMessage("probe", "*");
  const reply = await outcome(window.__WEBFRAME__.invoke("echo", { text: "hello" }));
  byId("reply").textContent = reply.ok ? String(reply.value) : `error: ${String(reply.error)}`;
  try {
    const { instance } = await WebAssembly.instantiateStreaming(fetch("/add.wasm"));
    const add = instance.exports.add as (a: number, b: number) => number;
    byId("wasm").textContent = String(add(2, 40));
  } catch (error) {
    byId("wasm").textContent = `error: ${String(error)}`;
  }
}
void start();
