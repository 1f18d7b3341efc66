// The shell page's configuration as an embedded client receives it in
// Chromium: posted at the frame's load event, as the shell page does, and
// read later through the package's own page-global store.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { openRuntimePage, type RuntimeBrowser } from '../testing/runtime-browser';

let chromium: RuntimeBrowser;

beforeAll(async () => {
  chromium = await openRuntimePage();
});
afterAll(() => chromium?.close());

describe('the shared parent configuration store', () => {
  it('keeps the configuration posted at frame load, also after a full reload of the frame', async () => {
    const seen = await chromium.page.evaluate(async (src) => {
      const frame = document.createElement('iframe');
      let loads = 0;
      // Like the shell page: one push on every load event of the frame.
      frame.addEventListener('load', () => {
        loads += 1;
        frame.contentWindow!.postMessage(
          {
            type: 'KORVALENT_RPC_CONFIG',
            rpcEndpoint: 'http://127.0.0.1:1',
            rpcAuth: `Basic load-${loads}`,
            nodeAddress: '',
            nodeDisplayName: '',
          },
          window.location.origin,
        );
      });
      const loaded = (n: number) =>
        new Promise<void>((resolve) => {
          const check = () => (loads >= n ? resolve() : setTimeout(check, 10));
          check();
        });
      // The frame's runtime is asked only once its core has loaded, long
      // after the post, as a client's provider renders only then.
      const configAfterCore = async () => {
        const child = frame.contentWindow!;
        await new Promise<void>((resolve) => {
          const check = () => (child.__runtimeReady ? resolve() : setTimeout(check, 10));
          check();
        });
        await child.__runtimeReady;
        await new Promise((r) => setTimeout(r, 50));
        return child.__runtime!.getParentConfig();
      };
      frame.src = src;
      document.body.append(frame);
      await loaded(1);
      const first = await configAfterCore();
      frame.contentWindow!.location.reload();
      await loaded(2);
      const second = await configAfterCore();
      return [first, second];
    }, chromium.site.frameUrl);
    expect(seen).toEqual([
      { rpcEndpoint: 'http://127.0.0.1:1', rpcAuth: 'Basic load-1', nodeAddress: '', nodeDisplayName: '' },
      { rpcEndpoint: 'http://127.0.0.1:1', rpcAuth: 'Basic load-2', nodeAddress: '', nodeDisplayName: '' },
    ]);
  });
});
