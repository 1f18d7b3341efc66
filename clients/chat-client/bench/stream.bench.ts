// The chat in Chromium inside the shell page, as its shell shows it, on a
// channel of 5,000 messages: the first screen drawn (from navigation to the
// last message in the page) and the scroll to the top; then a message sent
// by another identity through a second node over the same store, to its
// appearance in the open stream through the node's event socket. Medians.
// Usage: npm run bench -w clients/chat-client  (RUNS, default 5)
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Frame, Page } from 'playwright-core';

// The runtime's root entry carries its style sheets, which the module
// runner does not load; the bench takes its entries without them.
import { ActionType, computePow, createChallenge, DEFAULT_SIGNED_ACTIONS, getConfig, getDifficulty, sendReply, solutionToRpcParams } from 'korvalent-frontend/actions';
import { readHexBytes, utf8Bytes } from 'korvalent-frontend/formats';
import { launchChromium, nodeActor, SHELL_CSP, startQn, startStaticServer } from 'korvalent-frontend/testing';

// A reply as the chat sends it, always with its media list (the chat's
// profile comes through the root entry, which cannot load here).
const CHAT_REPLIES = { ...DEFAULT_SIGNED_ACTIONS, replyMediaRefs: true };

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');
const WEB_DIR = process.env.CHAT_WEB_DIR ?? path.join(repoRoot, 'build/clients/chat-client-web');
const SHELL_PAGE_DIR = process.env.SHELL_PAGE_DIR ?? path.join(repoRoot, 'build/shell/page/web');
const RUNS = Number(process.env.RUNS ?? 5);
const MESSAGES = 5_000;

const median = (v: number[]) => {
  const s = [...v].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
};

async function openInShell(page: Page, endpoint: string, auth: string, origin: string): Promise<Frame> {
  await page.addInitScript(
    ({ endpoint, auth }) => {
      if (window !== window.top) return;
      const key = btoa(String.fromCharCode(...crypto.getRandomValues(new Uint8Array(32))));
      const answers: Record<string, () => unknown> = {
        get_rpc_config: () => ({ endpoint, auth, nodeAddress: 'vx1bench', nodeDisplayName: '' }),
        poll_route: () => null,
        focus_self: () => null,
        request_navigate: () => null,
        open_external_url: () => null,
        shared_storage_read: () => ({ revision: 0, changes: {} }),
        shared_storage_write: () => ({ revision: 1 }),
        storage_protection_key: () => key,
      };
      Object.assign(window, {
        __WEBFRAME__: {
          invoke: async (name: string) => {
            const answer = answers[name];
            if (!answer) throw new Error(`unknown command ${name}`);
            return answer();
          },
        },
      });
    },
    { endpoint, auth },
  );
  await page.goto(`${origin}/index.html`);
  const frame = await (await page.waitForSelector('#client')).contentFrame();
  if (!frame) throw new Error('no client frame');
  return frame;
}

export async function main(): Promise<void> {
  const storeDir = mkdtempSync(path.join(tmpdir(), 'chat-bench-'));
  const shared = ['--auto-sponsor', '--store', path.join(storeDir, 'shared.sqlite')];
  const replies = Array.from({ length: MESSAGES }, (_, i) => ({
    parent: 'general',
    author: 'node',
    body: `Message ${i + 1}: a line of chat of the usual length, with a few words more.`,
    created_at: 1_700_000_000 + i,
  }));
  const a = await startQn({
    fixture: {
      spaces: [{ name: 'Lobby' }],
      posts: [{ ref: 'general', space: 'Lobby', author: 'node', title: 'general', body: '', created_at: 1_699_999_000 }],
      replies,
      follows: [{ user: 'node', space: 'Lobby' }],
    },
    extraArgs: shared,
  });
  const b = await startQn({ extraArgs: shared });
  const general = /qn: fixture general (\S+)/.exec(a.output())![1]!;
  const site = await startStaticServer({
    csp: SHELL_CSP,
    mounts: { '/client/': WEB_DIR, '/': SHELL_PAGE_DIR },
    pages: {},
    fallbacks: { '/client/': readFileSync(path.join(WEB_DIR, 'index.html'), 'utf8') },
  });
  const browser = await launchChromium();
  const first: number[] = [];
  const toTop: number[] = [];
  const arrival: number[] = [];
  const other = await nodeActor(b);
  try {
    for (let run = 0; run < RUNS; run++) {
      const page = await browser.newPage({ viewport: { width: 1000, height: 680 } });
      const started = performance.now();
      const frame = await openInShell(page, a.endpoint, a.authHeader, site.origin);
      const shown = MESSAGES + 1 + run;
      // The stream draws only the rows in view: its newest row stands for the screen.
      await frame
        .waitForFunction((n) => !!document.querySelector(`.chat-messages [data-index="${n - 1}"]`), shown, { timeout: 120_000, polling: 'raf' })
        .catch(async (e) => {
          const seen = await frame.evaluate(() => `${location.pathname}: ${document.querySelectorAll('.chat-message-text').length} rows drawn; ${document.body.innerText.slice(0, 300)}`);
          throw new Error(`the stream did not show its newest of ${shown} messages (${seen})`, { cause: e });
        });
      first.push(performance.now() - started);
      toTop.push(
        await frame.evaluate(async () => {
          const list = document.querySelector('.chat-messages')!;
          const t = performance.now();
          list.scrollTo({ top: 0, behavior: 'instant' as ScrollBehavior });
          while (!list.querySelector('[data-index="0"]')) await new Promise((r) => requestAnimationFrame(r));
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          const took = performance.now() - t;
          // Back to the newest, where the stream follows what comes in.
          list.scrollTo({ top: list.scrollHeight, behavior: 'instant' as ScrollBehavior });
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          return took;
        }),
      );
      // Another identity answers through its own node: mined first, timed from the submission.
      const body = `Live message ${run + 1}`;
      const author = readHexBytes(other.publicKey, 32)!;
      const challenge = await createChallenge(ActionType.Reply, utf8Bytes(body), author, getDifficulty(ActionType.Reply));
      const proof = solutionToRpcParams(await computePow(challenge, getConfig(true), () => {}, () => false));
      const sent = performance.now();
      await sendReply(other.rpc, { parentId: general, body, authorPublicKey: other.publicKey, signer: other.signer, proof }, CHAT_REPLIES);
      await frame.waitForFunction((text) => [...document.querySelectorAll('.chat-message-text')].some((e) => e.textContent === text), body, { timeout: 60_000, polling: 'raf' });
      arrival.push(performance.now() - sent);
      await page.close();
    }
  } finally {
    await browser.close();
    await site.close();
    await a.stop();
    await b.stop();
    rmSync(storeDir, { recursive: true, force: true });
  }
  console.log(`chat stream of ${MESSAGES} messages in Chromium, median of ${RUNS} runs (load average ${loadavg()[0]!.toFixed(1)})`);
  console.log(`  first screen drawn (navigation to the last message)  ${median(first).toFixed(0)} ms  (max ${Math.max(...first).toFixed(0)})`);
  console.log(`  scroll to the top                                     ${median(toTop).toFixed(1)} ms  (max ${Math.max(...toTop).toFixed(1)})`);
  console.log(`  another identity's message to its appearance (/ws)    ${median(arrival).toFixed(0)} ms  (max ${Math.max(...arrival).toFixed(0)})`);
}
