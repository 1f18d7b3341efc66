// The forum's two workers run as module workers from the page's own origin
// in headless Chromium under the shell's content-security policy, and
// compute what the same code and an independent implementation compute in
// Node.
import { argon2id as nobleArgon2id } from '@noble/hashes/argon2.js';
import { createCipheriv, pbkdf2Sync } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { computePow, leadingZeros, serializeChallenge, TESTNET_CONFIG, type PoWChallenge } from '../pow/actionPow';
import { bytesToHex } from '../shared/encoding';
import { launchChromium } from '../wasm/testing/chromium';
import type { ChallengeFields } from './testing/worker-page-entry';
import { serveWorkerSite, type WorkerSite } from './testing/worker-site';

const here = path.dirname(fileURLToPath(import.meta.url));

let site: WorkerSite;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  site = await serveWorkerSite(path.join(here, 'testing', 'worker-page-entry.ts'));
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(site.url);
  await page.waitForFunction(() => window.__workers !== undefined, null, { timeout: 30_000 });
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

const fields: ChallengeFields = {
  actionType: 2,
  contentHash: '11'.repeat(32),
  authorId: '22'.repeat(32),
  timestamp: 1_700_000_000,
  difficulty: 5,
  nonceSpace: '0102030405060708',
};
const challenge: PoWChallenge = {
  actionType: 2,
  contentHash: new Uint8Array(32).fill(0x11),
  authorId: new Uint8Array(32).fill(0x22),
  timestamp: fields.timestamp,
  difficulty: fields.difficulty,
  nonceSpace: Uint8Array.from([1, 2, 3, 4, 5, 6, 7, 8]),
};

describe('forum workers in Chromium', () => {
  it('mines in the action-pow worker the first nonce that Node finds, with progress every 10th attempt', async () => {
    const mined = await page.evaluate(({ f, c }) => window.__workers!.mine(f, c), { f: fields, c: TESTNET_CONFIG });
    const node = await computePow(challenge, TESTNET_CONFIG);
    expect(mined.nonce).toBe(node.nonce.toString());
    expect(mined.hash).toBe(bytesToHex(node.hash));

    // The winning hash, recomputed by a second Argon2id implementation.
    const input = new Uint8Array(90);
    input.set(serializeChallenge(challenge));
    new DataView(input.buffer).setBigUint64(82, node.nonce, false);
    const reference = nobleArgon2id(input, challenge.nonceSpace, { t: 1, m: 8192, p: 2, dkLen: 32 });
    expect(mined.hash).toBe(bytesToHex(reference));
    expect(leadingZeros(reference)).toBeGreaterThanOrEqual(fields.difficulty);

    const attempts = Number(node.nonce) + 1;
    const expected = Array.from({ length: Math.floor((attempts - 1) / 10) }, (_, i) => (i + 1) * 10);
    expect(mined.progress).toEqual(expected);
  });

  it('cancels a run in the worker with "Mining cancelled" and keeps the worker for the next request', async () => {
    const cancelled = await page.evaluate(({ f, c }) => window.__workers!.mineAndCancel({ ...f, difficulty: 64 }, c), {
      f: fields,
      c: TESTNET_CONFIG,
    });
    // Cancelled at the first progress report; the worker hears it at its next
    // turn, which may come a report or more later.
    expect(cancelled.error).toBe('Mining cancelled');
    expect(cancelled.progress).toBeGreaterThanOrEqual(10);
    expect(cancelled.progress % 10).toBe(0);

    const again = await page.evaluate(({ f, c }) => window.__workers!.mine({ ...f, difficulty: 1 }, c), {
      f: fields,
      c: TESTNET_CONFIG,
    });
    expect(leadingZeros(Uint8Array.from(Buffer.from(again.hash, 'hex')))).toBeGreaterThanOrEqual(1);
  });

  it('mines through a pool of one worker per core; the winner verifies and the others stop', async () => {
    const cores = await page.evaluate(() => window.__workers!.cores);
    const run = await page.evaluate(({ f, c }) => window.__workers!.minePool({ ...f, difficulty: 8 }, c), { f: fields, c: TESTNET_CONFIG });
    expect(run.workers).toBe(Math.max(2, cores));
    const input = new Uint8Array(90);
    input.set(serializeChallenge({ ...challenge, difficulty: 8 }));
    new DataView(input.buffer).setBigUint64(82, BigInt(run.nonce!), false);
    expect(run.hash).toBe(bytesToHex(nobleArgon2id(input, challenge.nonceSpace, { t: 1, m: 8192, p: 2, dkLen: 32 })));
    expect(leadingZeros(Uint8Array.from(Buffer.from(run.hash!, 'hex')))).toBeGreaterThanOrEqual(8);
    expect(run.progress.every((a, i) => a === (i + 1) * 10)).toBe(true);
    // Every other worker ends its share of the search: with "Mining
    // cancelled", or with a nonce of its own when it found one before the
    // cancel reached it (a worker hears it between slices of attempts); the
    // pool keeps the first answer only.
    const winner = Number(BigInt(run.nonce!) % BigInt(run.workers));
    await expect
      .poll(() => page.evaluate((id) => window.__workers!.poolAnswers(id).map((a) => a.at(-1)?.type ?? null), run.id), { timeout: 30_000 })
      .toEqual(Array.from({ length: run.workers }, () => 'result'));
    const last = await page.evaluate((id) => window.__workers!.poolAnswers(id).map((a) => a.at(-1)), run.id);
    expect(last[winner]).toEqual({ type: 'result' });
    const others = last.filter((_, i) => i !== winner);
    for (const answer of others) expect([undefined, 'Mining cancelled']).toContain(answer?.error);
  });

  it('cancelling the pool mid-run stops every worker, and the pool mines the next request', async () => {
    const run = await page.evaluate(({ f, c }) => window.__workers!.cancelPool({ ...f, difficulty: 64 }, c), { f: fields, c: TESTNET_CONFIG });
    expect(run.error).toBe('Mining cancelled');
    expect(run.progress.length).toBeGreaterThan(0);
    const next = await page.evaluate(({ f, c }) => window.__workers!.minePool({ ...f, difficulty: 1 }, c), { f: fields, c: TESTNET_CONFIG });
    // Each worker had answered the next request, so whatever it sent for the
    // cancelled one is in: its loop ended with the cancel and sent nothing after.
    await expect.poll(() => page.evaluate((id) => window.__workers!.poolAnswers(id).every((a) => a.some((m) => m.type === 'result')), next.id)).toBe(true);
    const answers = await page.evaluate((id) => window.__workers!.poolAnswers(id), run.id);
    expect(answers).toHaveLength(run.workers);
    for (const worker of answers) {
      expect(worker.at(-1)).toEqual({ type: 'result', error: 'Mining cancelled' });
      expect(worker.filter((a) => a.type === 'result')).toHaveLength(1);
    }
  });

  it('derives the PBKDF2 key in the encryption worker that Node derives', async () => {
    const salt = Buffer.alloc(16, 0x5a);
    const iv = Buffer.alloc(12, 0x3c);
    const sealed = await page.evaluate(
      ({ s, v }) => window.__workers!.deriveAndSeal('correct horse', s, v, 'worker-derived'),
      { s: salt.toString('hex'), v: iv.toString('hex') },
    );
    const key = pbkdf2Sync('correct horse', salt, 100_000, 32, 'sha256');
    const cipher = createCipheriv('aes-256-gcm', key, iv);
    const expected = Buffer.concat([cipher.update('worker-derived', 'utf8'), cipher.final(), cipher.getAuthTag()]);
    expect(sealed).toBe(expected.toString('hex'));

    // A passphrase envelope sealed in Node opens through the worker's key,
    // and the wrong passphrase gives null.
    const envelope = `[ENCRYPTED:v1:${Buffer.concat([salt, iv, expected]).toString('base64')}] tail`;
    const opened = await page.evaluate(
      ({ e }) => Promise.all([window.__workers!.decrypt(e, 'correct horse'), window.__workers!.decrypt(e, 'wrong')]),
      { e: envelope },
    );
    expect(opened).toEqual(['worker-derived tail', null]);
  });

  it('ran both workers from the site under the policy without a violation or a fallback', async () => {
    const { logs, violations } = await page.evaluate(() => ({ logs: window.__workers!.logs, violations: window.__workers!.violations }));
    expect(violations).toEqual([]);
    expect(logs.filter((l) => /Worker|falling back|main thread/.test(l))).toEqual([]);
    const cores = await page.evaluate(() => window.__workers!.cores);
    // The single worker, the pool's, and the encryption worker.
    expect(page.workers().map((w) => new URL(w.url()).pathname).sort()).toEqual([
      ...Array<string>(1 + Math.max(2, cores)).fill('/app/action-pow-worker.js'),
      '/app/encryption-worker.js',
    ]);
  });
});
