import { argon2id as nobleArgon2id } from '@noble/hashes/argon2.js';
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { startQn, type RunningNode } from '../testing/qn';
import {
  ActionType,
  argon2idHash,
  computePow,
  createChallenge,
  createChallengeWithRawHash,
  decodeHex,
  DIFFICULTY,
  getConfig,
  getDifficulty,
  leadingZeros,
  mineSerialized,
  serializeChallenge,
  solutionToRpcParams,
  TEST_CONFIG,
  TESTNET_CONFIG,
  TESTNET_DIFFICULTY,
  type PoWChallenge,
} from './actionPow';
import { actionPowPoolSize, createActionPowWorkerClient, type WorkerLike } from './actionPowWorker';
import { channelWorker, type ChannelWorker } from '../testing/channelWorker';
import { bytesToHex, utf8Bytes } from '../shared/encoding';

const challenge = (difficulty: number): PoWChallenge => ({
  actionType: ActionType.Post,
  contentHash: new Uint8Array(32).fill(0x11),
  authorId: new Uint8Array(32).fill(0x22),
  timestamp: 0x0102030405,
  difficulty,
  nonceSpace: Uint8Array.from([1, 2, 3, 4, 5, 6, 7, 8]),
});

// The reference: the 90-byte input laid out with Buffer, hashed with
// @noble/hashes' argon2id (independent of hash-wasm).
function referenceHash(c: PoWChallenge, nonce: bigint): Uint8Array {
  const ts = Buffer.alloc(8);
  ts.writeBigUInt64BE(BigInt(c.timestamp));
  const n = Buffer.alloc(8);
  n.writeBigUInt64BE(nonce);
  const input = Buffer.concat([Buffer.from([c.actionType]), c.contentHash, c.authorId, ts, Buffer.from([c.difficulty]), c.nonceSpace, n]);
  return nobleArgon2id(input, c.nonceSpace, { t: TESTNET_CONFIG.iterations, m: TESTNET_CONFIG.memoryKib, p: TESTNET_CONFIG.parallelism, dkLen: 32 });
}

describe('challenge and hash', () => {
  it('serializes 82 bytes, timestamp big-endian at 65, nonce space at 74; Argon2id matches the reference', async () => {
    const c = challenge(10);
    const bytes = serializeChallenge(c);
    expect(bytes.length).toBe(82);
    expect(bytesToHex(bytes.subarray(65, 73))).toBe('0000000102030405');
    expect(bytes[73]).toBe(10);
    expect(bytesToHex(bytes.subarray(74))).toBe('0102030405060708');

    const input = new Uint8Array(90);
    input.set(bytes);
    new DataView(input.buffer).setBigUint64(82, 0x1234n, false);
    const ours = await argon2idHash(input, c.nonceSpace, TESTNET_CONFIG);
    expect(bytesToHex(ours)).toBe(bytesToHex(referenceHash(c, 0x1234n)));
  });

  it.each([
    [[0x01], 7],
    [[0x00, 0x80], 8],
    [[0xff], 0],
    [new Array(32).fill(0), 256],
  ])('leading zeros of %j = %i', (bytes, bits) => {
    expect(leadingZeros(Uint8Array.from(bytes))).toBe(bits);
  });

  it('creates challenges from content and checks raw hash and key lengths', async () => {
    const author = new Uint8Array(32).fill(9);
    const c = await createChallenge(ActionType.Reply, utf8Bytes('hello'), author, 8);
    expect(bytesToHex(c.contentHash)).toBe(createHash('sha256').update('hello').digest('hex'));
    expect(c.nonceSpace.length).toBe(8);
    expect(Math.abs(c.timestamp - Date.now() / 1000)).toBeLessThan(5);
    expect(() => createChallengeWithRawHash(ActionType.Post, new Uint8Array(31), author, 1)).toThrow('Content hash must be 32 bytes, got 31');
    expect(() => createChallengeWithRawHash(ActionType.Post, new Uint8Array(32), new Uint8Array(33), 1)).toThrow(
      'Author pubkey must be 32 bytes, got 33',
    );
  });

  it('tables, the test build cap and strict hex', () => {
    expect(Object.values(TESTNET_DIFFICULTY)).toEqual([12, 10, 8, 6, 10, 8, 8, 8]);
    expect(Object.values(DIFFICULTY)).toEqual([22, 20, 18, 16, 20, 18, 18, 18]);
    // This suite is a test build: the cap of 4 applies to every network.
    expect(getDifficulty(ActionType.SpaceCreation)).toBe(4);
    expect(getDifficulty(ActionType.Engage, false)).toBe(4);
    expect(getConfig()).toBe(TESTNET_CONFIG);
    expect(getConfig(false).memoryKib).toBe(65536);
    expect(TEST_CONFIG.memoryKib).toBe(1024);
    expect(() => decodeHex('abc')).toThrow('Invalid hex string: odd length (3)');
    expect(() => decodeHex('zz')).toThrow('Invalid hex string: contains non-hex characters');
  });
});

describe('mining', () => {
  it('difficulty 0 is met at nonce 0; a mined solution verifies against the reference', async () => {
    const zero = await computePow(challenge(0), TESTNET_CONFIG);
    expect(zero.nonce).toBe(0n);
    const progress: number[] = [];
    const found = await computePow(challenge(3), TESTNET_CONFIG, (p) => progress.push(p.attempts));
    const reference = referenceHash(found.challenge, found.nonce);
    expect(bytesToHex(found.hash)).toBe(bytesToHex(reference));
    expect(leadingZeros(reference)).toBeGreaterThanOrEqual(3);
    expect(progress.every((a) => a % 10 === 0)).toBe(true);
    const params = solutionToRpcParams(found);
    expect(params).toEqual({
      pow_nonce: Number(found.nonce),
      pow_difficulty: 3,
      pow_nonce_space: '0102030405060708',
      pow_hash: bytesToHex(found.hash),
      timestamp: 0x0102030405,
    });
    expect(params.pow_hash).toMatch(/^[0-9a-f]{64}$/);
  });

  it('a cancelled run ends with "Mining cancelled"', async () => {
    let checks = 0;
    await expect(computePow(challenge(255), TESTNET_CONFIG, undefined, () => ++checks > 5)).rejects.toThrow('Mining cancelled');
    expect(checks).toBe(6);
  });

  // A turn per attempt, or only once the set time has passed since the last.
  it.each([
    { name: 'every attempt', pacing: { progressEvery: 10, yieldEvery: 1, rateFloorMs: 0 }, turns: 6 },
    { name: 'after 0 ms', pacing: { progressEvery: 10, yieldEvery: 1, yieldAfterMs: 0, rateFloorMs: 0 }, turns: 6 },
    { name: 'after an hour', pacing: { progressEvery: 10, yieldEvery: 1, yieldAfterMs: 3_600_000, rateFloorMs: 0 }, turns: 0 },
  ])('a loop that yields $name takes $turns turns in 6 attempts', async ({ pacing, turns }) => {
    let taken = 0;
    let checks = 0;
    const run = mineSerialized(serializeChallenge(challenge(255)), challenge(255).nonceSpace, 255, TEST_CONFIG, {
      pacing,
      isCancelled: () => ++checks > 6,
      yieldTurn: async () => {
        taken += 1;
      },
    });
    await expect(run).rejects.toThrow('Mining cancelled');
    expect(taken).toBe(turns);
  });
});

describe('worker', () => {
  it('mines in the worker, numbers requests and cancels a run', async () => {
    const made: ChannelWorker[] = [];
    const client = createActionPowWorkerClient({ poolSize: 1, createWorker: () => (made.push(channelWorker()), made[0].worker) });
    const run = client.computePowViaWorker(challenge(2), TESTNET_CONFIG);
    expect(run.id).toBe('pow-1');
    const found = await run.promise;
    expect(bytesToHex(found.hash)).toBe(bytesToHex(referenceHash(challenge(2), found.nonce)));

    const endless = client.computePowViaWorker(challenge(255), TESTNET_CONFIG);
    expect(endless.id).toBe('pow-2');
    setTimeout(() => client.cancelMining(endless.id), 50);
    await expect(endless.promise).rejects.toThrow('Mining cancelled');

    const early = client.computePowViaWorker(challenge(1), TESTNET_CONFIG, undefined, () => true);
    await expect(early.promise).rejects.toThrow('Mining cancelled');
    expect(made[0].posted).toEqual(['mine', 'mine', 'cancel']);
    made[0].worker.terminate?.();
  });

  it('a worker error rejects every pending request and the next request makes a new worker; bad answers reject', async () => {
    let created = 0;
    const silent: WorkerLike[] = [];
    const client = createActionPowWorkerClient({
      logger: { warn() {}, error() {}, info() {} },
      poolSize: 1,
      createWorker: () => {
        created++;
        const w: WorkerLike = { onmessage: null, onerror: null, postMessage: () => {} };
        silent.push(w);
        return w;
      },
    });
    const a = client.computePowViaWorker(challenge(1), TESTNET_CONFIG);
    const b = client.computePowViaWorker(challenge(1), TESTNET_CONFIG);
    silent[0].onerror?.({ message: 'boom' } as ErrorEvent);
    await expect(a.promise).rejects.toThrow('Worker error');
    await expect(b.promise).rejects.toThrow('Worker error');
    const c = client.computePowViaWorker(challenge(1), TESTNET_CONFIG);
    expect(created).toBe(2);
    silent[1].onmessage?.({ data: { type: 'result', id: c.id } } as MessageEvent);
    await expect(c.promise).rejects.toThrow('Invalid worker response');
  });

  it('sizes the pool by cores, at least two, within a quarter of the device memory', () => {
    const cases: [Parameters<typeof actionPowPoolSize>[1], number, number][] = [
      [{ hardwareConcurrency: 8 }, 8192, 8],
      [{ hardwareConcurrency: 1 }, 8192, 2],
      [{}, 8192, 2],
      [undefined, 8192, 2],
      [{ hardwareConcurrency: 64, deviceMemory: 0.25 }, 8192, 8],
      [{ hardwareConcurrency: 8, deviceMemory: 0.25 }, 65536, 1],
      [{ hardwareConcurrency: 8, deviceMemory: 8 }, 65536, 8],
    ];
    expect(cases.map(([env, kib]) => actionPowPoolSize(kib, env))).toEqual(cases.map(([, , size]) => size));
  });

  // One worker's raw answers for one request id.
  const answersFor = (w: ChannelWorker, id: string) => w.answers.filter((a) => a.id === id);
  const settled = (w: ChannelWorker, id: string) => answersFor(w, id).some((a) => a.type === 'result');

  it('a pool searches disjoint nonces; the first valid one wins and every other worker stops', { timeout: 120_000 }, async () => {
    const made: ChannelWorker[] = [];
    const client = createActionPowWorkerClient({ poolSize: 3, createWorker: () => (made.push(channelWorker()), made.at(-1)!.worker) });
    const progress: number[] = [];
    // Eight bits: some hundred attempts, so that every worker reports.
    const run = client.computePowViaWorker(challenge(8), TESTNET_CONFIG, (p) => progress.push(p.attempts));
    const found = await run.promise;
    expect(made).toHaveLength(3);
    expect(made.map((w) => w.sent[0])).toEqual(
      [0n, 1n, 2n].map((startNonce) => expect.objectContaining({ type: 'mine', id: run.id, startNonce, nonceStep: 3n })),
    );
    expect(bytesToHex(found.hash)).toBe(bytesToHex(referenceHash(challenge(8), found.nonce)));
    expect(leadingZeros(found.hash)).toBeGreaterThanOrEqual(8);

    // The winner is the worker whose share holds the nonce; the others were
    // told to stop and each ended its loop with "Mining cancelled".
    const winner = made[Number(found.nonce % 3n)];
    expect(answersFor(winner, run.id).at(-1)).toMatchObject({ type: 'result', nonce: found.nonce.toString() });
    const others = made.filter((w) => w !== winner);
    expect(others.map((w) => w.posted)).toEqual([
      ['mine', 'cancel'],
      ['mine', 'cancel'],
    ]);
    await vi.waitFor(() => expect(others.every((w) => settled(w, run.id))).toBe(true), { timeout: 10_000 });
    for (const w of others) expect(answersFor(w, run.id).at(-1)).toEqual({ type: 'result', id: run.id, error: 'Mining cancelled' });

    // The count is the sum of what the workers report, ten at a time.
    expect(progress.length).toBeGreaterThan(0);
    expect(progress.every((a, i) => a === (i + 1) * 10)).toBe(true);
    for (const w of made) w.worker.terminate?.();
  });

  it('cancelling mid-run stops every worker of the pool, and the pool serves the next request', { timeout: 120_000 }, async () => {
    const made: ChannelWorker[] = [];
    const client = createActionPowWorkerClient({ poolSize: 3, createWorker: () => (made.push(channelWorker()), made.at(-1)!.worker) });
    const endless = client.computePowViaWorker(challenge(255), TESTNET_CONFIG);
    // Under way in every worker before the cancel.
    await vi.waitFor(() => expect(made.every((w) => answersFor(w, endless.id).some((a) => a.type === 'progress'))).toBe(true), {
      timeout: 20_000,
    });
    client.cancelMining(endless.id);
    await expect(endless.promise).rejects.toThrow('Mining cancelled');
    await vi.waitFor(() => expect(made.every((w) => settled(w, endless.id))).toBe(true), { timeout: 10_000 });
    for (const w of made) expect(answersFor(w, endless.id).at(-1)).toEqual({ type: 'result', id: endless.id, error: 'Mining cancelled' });
    const next = await client.computePowViaWorker(challenge(1), TESTNET_CONFIG).promise;
    expect(leadingZeros(next.hash)).toBeGreaterThanOrEqual(1);
    // Nothing more came for the cancelled request: every loop had ended.
    for (const w of made) expect(answersFor(w, endless.id).at(-1)?.type).toBe('result');
    expect(made).toHaveLength(3);
    for (const w of made) w.worker.terminate?.();
  });

  it('a cancel by flag, asked at each report, stops every worker of the pool', { timeout: 120_000 }, async () => {
    const made: ChannelWorker[] = [];
    const client = createActionPowWorkerClient({ poolSize: 2, createWorker: () => (made.push(channelWorker()), made.at(-1)!.worker) });
    let stop = false;
    const run = client.computePowViaWorker(challenge(255), TESTNET_CONFIG, () => (stop = true), () => stop);
    await expect(run.promise).rejects.toThrow('Mining cancelled');
    await vi.waitFor(() => expect(made.every((w) => settled(w, run.id))).toBe(true), { timeout: 10_000 });
    expect(made.map((w) => w.posted)).toEqual([
      ['mine', 'cancel'],
      ['mine', 'cancel'],
    ]);
    for (const w of made) w.worker.terminate?.();
  });

  it('a request whose check before mining fails ends with its error and no worker mines', async () => {
    const made: ChannelWorker[] = [];
    let refuse = true;
    const client = createActionPowWorkerClient({
      poolSize: 2,
      createWorker: () => (made.push(channelWorker()), made.at(-1)!.worker),
      beforeMining: async () => {
        if (refuse) throw new Error('no node');
      },
    });
    await expect(client.computePowViaWorker(challenge(1), TESTNET_CONFIG).promise).rejects.toThrow('no node');
    expect(made.flatMap((w) => w.posted)).toEqual([]);
    // Cancelled while the check runs: nothing mines either.
    refuse = false;
    const waiting = client.computePowViaWorker(challenge(1), TESTNET_CONFIG);
    client.cancelMining(waiting.id);
    await expect(waiting.promise).rejects.toThrow('Mining cancelled');
    expect(made.flatMap((w) => w.posted)).toEqual([]);
    const found = await client.computePowViaWorker(challenge(1), TESTNET_CONFIG).promise;
    expect(leadingZeros(found.hash)).toBeGreaterThanOrEqual(1);
    for (const w of made) w.worker.terminate?.();
  });

  it('mines with the workers the page could start', { timeout: 120_000 }, async () => {
    const warnings: string[] = [];
    const made: ChannelWorker[] = [];
    const client = createActionPowWorkerClient({
      poolSize: 4,
      logger: { warn: (m: string) => warnings.push(m), error() {}, info() {} },
      createWorker: () => {
        if (made.length === 2) throw new Error('no more workers');
        made.push(channelWorker());
        return made.at(-1)!.worker;
      },
    });
    const found = await client.computePowViaWorker(challenge(3), TESTNET_CONFIG).promise;
    expect(bytesToHex(found.hash)).toBe(bytesToHex(referenceHash(challenge(3), found.nonce)));
    expect(made.map((w) => w.sent[0])).toEqual([0n, 1n].map((startNonce) => expect.objectContaining({ startNonce, nonceStep: 2n })));
    await client.computePowViaWorker(challenge(0), TESTNET_CONFIG).promise;
    // The page is not asked again for workers it could not start.
    expect(warnings).toEqual(['[ActionPow] Mining with 2 of 4 workers:']);
    for (const w of made) w.worker.terminate?.();
  });

  it('an idle pool ends its workers and starts new ones for the next request', { timeout: 120_000 }, async () => {
    const made: ChannelWorker[] = [];
    const ended: WorkerLike[] = [];
    const client = createActionPowWorkerClient({
      poolSize: 2,
      idleMs: 20,
      createWorker: () => {
        const w = channelWorker();
        const terminate = w.worker.terminate!;
        w.worker.terminate = () => (ended.push(w.worker), terminate());
        made.push(w);
        return w.worker;
      },
    });
    // Back to back, one pool serves both requests.
    await client.computePowViaWorker(challenge(2), TESTNET_CONFIG).promise;
    await client.computePowViaWorker(challenge(2), TESTNET_CONFIG).promise;
    expect(made).toHaveLength(2);
    await vi.waitFor(() => expect(ended).toHaveLength(2), { timeout: 10_000 });
    expect(ended).toEqual(made.map((w) => w.worker));
    const again = await client.computePowViaWorker(challenge(3), TESTNET_CONFIG).promise;
    expect(bytesToHex(again.hash)).toBe(bytesToHex(referenceHash(challenge(3), again.nonce)));
    expect(made).toHaveLength(4);
    await vi.waitFor(() => expect(ended).toHaveLength(4), { timeout: 10_000 });
  });

  it('falls back to the page when the worker cannot be made', async () => {
    const warnings: string[] = [];
    const client = createActionPowWorkerClient({
      logger: { warn: (m: string) => warnings.push(m), error() {}, info() {} },
      createWorker: () => {
        throw new Error('no workers here');
      },
    });
    const found = await client.computePowViaWorker(challenge(0), TESTNET_CONFIG).promise;
    expect(found.nonce).toBe(0n);
    expect(warnings).toEqual(['[ActionPow] Failed to create worker, falling back to main thread:', '[ActionPow] Worker unavailable, using main thread']);
  });
});

describe('against qn', () => {
  let qn: RunningNode;
  beforeAll(async () => {
    qn = await startQn();
  });
  afterAll(() => qn?.stop());

  const rpc = async (method: string, params: Record<string, unknown>) => {
    const reply = await fetch(qn.endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: qn.authHeader },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params }),
    });
    return (await reply.json()) as { result?: Record<string, unknown>; error?: { message: string } };
  };

  it('accepts a space whose proof the runtime mined, and refuses a tampered one', async () => {
    const identity = (await rpc('get_identity_info', {})).result as { public_key: string };
    const author = Uint8Array.from(Buffer.from(identity.public_key, 'hex'));
    const submit = async (name: string, tamper: boolean) => {
      const c = await createChallenge(ActionType.SpaceCreation, utf8Bytes(name), author, getDifficulty(ActionType.SpaceCreation));
      const proof = solutionToRpcParams(await computePow(c, getConfig()));
      if (tamper) proof.pow_nonce += 1;
      const text = `create_space:${name}:${identity.public_key}:${proof.timestamp}`;
      const signed = (await rpc('sign_message', { message: bytesToHex(utf8Bytes(text)) })).result as { signature: string };
      return rpc('create_space', { name, creator_id: identity.public_key, ...proof, signature: signed.signature });
    };
    const accepted = await submit('runtime mined space', false);
    expect(accepted.error).toBeUndefined();
    expect(accepted.result).toMatchObject({ success: true, name: 'runtime mined space' });
    const refused = await submit('tampered space', true);
    expect(refused.error?.message).toMatch(/proof of work/);
  });
});
