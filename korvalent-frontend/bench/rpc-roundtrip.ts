// Benchmark: get_info round trip through the runtime's transport in
// headless Chromium against the real stand-in node (median of 500 calls,
// one after another, after a warm-up). Run: npm run bench -w korvalent-frontend
import { startQn } from '../src/testing/qn';
import { serveRpcPage } from '../src/testing/rpc-page';
import { launchChromium } from '../src/wasm/testing/chromium';

const CALLS = 500;
const WARMUP = 50;

export async function main(): Promise<void> {
  const qn = await startQn();
  const site = await serveRpcPage().catch(async (e: unknown) => {
    await qn.stop();
    throw e;
  });
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => window.__runtimeReady !== undefined, null, { timeout: 30_000 });
    await page.evaluate(() => window.__runtimeReady);
    const seed = '5d'.repeat(32);
    const cases: [string, Record<string, unknown>][] = [
      ['cookie header (embedded client)', { authHeader: qn.authHeader }],
      ['browser-key signature', { seed }],
      ['no credentials', {}],
    ];
    console.log(`get_info round trip, headless Chromium -> qn (${qn.endpoint}), ${CALLS} calls each`);
    for (const [name, extra] of cases) {
      const times = await page.evaluate(
        async ({ endpoint, extra, calls, warmup }) => {
          const rt = window.__runtime!;
          const config: Record<string, unknown> = { endpoint, ...extra };
          if (typeof extra.seed === 'string') {
            const kp = rt.getWasm().WasmKeypair.fromSeed(rt.hexToBytes(extra.seed));
            config.publicKey = rt.bytesToHex(kp.publicKey());
            kp.free();
          }
          const rpc = rt.initRpc(config as { endpoint: string });
          for (let i = 0; i < warmup; i++) await rpc.call('get_info');
          const out: number[] = [];
          for (let i = 0; i < calls; i++) {
            const t0 = performance.now();
            await rpc.call('get_info');
            out.push(performance.now() - t0);
          }
          return out;
        },
        { endpoint: qn.endpoint, extra, calls: CALLS, warmup: WARMUP },
      );
      times.sort((a, b) => a - b);
      const at = (q: number) => times[Math.min(times.length - 1, Math.floor(q * times.length))]!;
      const median = (times[CALLS / 2 - 1]! + times[CALLS / 2]!) / 2;
      console.log(
        `  ${name.padEnd(34)} median ${median.toFixed(3)} ms  p10 ${at(0.1).toFixed(3)}  p90 ${at(0.9).toFixed(3)}  max ${times[times.length - 1]!.toFixed(3)}`,
      );
    }
  } finally {
    await browser.close();
    await site.close();
    await qn.stop();
  }
}
