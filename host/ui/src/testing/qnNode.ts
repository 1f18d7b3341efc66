// The real stand-in node for the redemption tests: an identity, then
// `node start` on a free loopback port pair of the chosen network, ready once
// its .cookie appears; and sponsorship offers made on it by a sponsor key.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { createPublicKey, generateKeyPairSync, sign } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { bytesToHex } from 'korvalent-frontend/lib/encoding';
import { buildOfferRecord } from 'korvalent-frontend/lib/identifiers';

import { nodeCaller, type NodeCall } from '../lib/nodeRpc';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
export const QN_PATH = process.env.KORVALENT_QN ?? path.join(repoRoot, 'build', 'dist', 'binaries', 'qn');

export interface TestNode {
  endpoint: string;
  auth: string;
  call: NodeCall;
  publicKey: string;
  stop(): Promise<void>;
}

function portIsFree(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen({ port, host: '127.0.0.1', exclusive: true }, () => server.close(() => resolve(true)));
  });
}

async function freePortPair(): Promise<number> {
  for (let attempt = 0; attempt < 50; attempt++) {
    const port = 20_000 + Math.floor(Math.random() * 40_000);
    if ((await portIsFree(port)) && (await portIsFree(port + 1))) return port;
  }
  throw new Error('no free loopback port pair');
}

export async function startNode(network: 'testnet' | 'regtest', extraArgs: string[] = []): Promise<TestNode> {
  if (!existsSync(QN_PATH)) throw new Error(`qn is not built at ${QN_PATH}: build it or set KORVALENT_QN`);
  const root = mkdtempSync(path.join(tmpdir(), 'lanternhub-ui-'));
  const base = path.join(root, 'korvalent');
  const networkDir = `${base}-${network}`;
  const env = { ...process.env, KORVALENT_PASSWORD: 'ui-test-password' };
  const flag = `--${network}`;
  const created = spawnSync(QN_PATH, [flag, 'identity', 'create', '--data-dir', base], { env, encoding: 'utf8', timeout: 60_000 });
  if (created.status !== 0) {
    rmSync(root, { recursive: true, force: true });
    throw new Error(`qn identity create failed (${created.status}): ${created.stderr}${created.stdout}`);
  }
  const port = await freePortPair();
  let output = '';
  const child: ChildProcess = spawn(
    QN_PATH,
    [flag, 'node', 'start', '--data-dir', base, '--listen', `127.0.0.1:${port}`, ...extraArgs],
    { env, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  child.stdout?.on('data', (d: Buffer) => (output += d.toString()));
  child.stderr?.on('data', (d: Buffer) => (output += d.toString()));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise<void>((r) => child.once('exit', () => r()));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(root, { recursive: true, force: true });
  };
  try {
    const cookiePath = path.join(networkDir, '.cookie');
    const deadline = Date.now() + 30_000;
    let cookie = '';
    while (!cookie) {
      if (child.exitCode !== null || child.signalCode !== null) throw new Error(`qn exited early:\n${output}`);
      if (Date.now() > deadline) throw new Error(`qn wrote no .cookie:\n${output}`);
      if (existsSync(cookiePath)) cookie = readFileSync(cookiePath, 'utf8').trim();
      if (!cookie) await new Promise((r) => setTimeout(r, 50));
    }
    const endpoint = `http://${readFileSync(path.join(networkDir, '.rpc_addr'), 'utf8').trim()}`;
    const auth = `Basic ${Buffer.from(`__cookie__:${cookie}`).toString('base64')}`;
    const call = nodeCaller(endpoint, auth);
    const info = (await call('get_identity_info', {})) as { public_key: string };
    return { endpoint, auth, call, publicKey: info.public_key, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** Signs offer records: a local Ed25519 key, or the node's own through sign_message. */
export type Signer = { publicKey: string; sign(bytes: Uint8Array): Promise<string> };

export function localSigner(): Signer {
  const { privateKey } = generateKeyPairSync('ed25519');
  const der = createPublicKey(privateKey).export({ format: 'der', type: 'spki' });
  return {
    publicKey: bytesToHex(new Uint8Array(der.subarray(der.length - 32))),
    sign: async (bytes) => bytesToHex(new Uint8Array(sign(null, bytes, privateKey))),
  };
}

export function nodeSigner(node: TestNode): Signer {
  return {
    publicKey: node.publicKey,
    sign: async (bytes) => ((await node.call('sign_message', { message: bytesToHex(bytes) })) as { signature: string }).signature,
  };
}

export interface OfferOptions {
  slots?: number;
  autoApprove?: boolean;
  minPowDifficulty?: number;
  expiresDays?: number;
  /** The node's clock when it runs with a fixed one. */
  timestamp?: number;
}

// Offer ids hash the signed record: vary the expiry so that offers made in
// the same second differ.
let offersMade = 0;

export async function createOffer(node: TestNode, sponsor: Signer, options: OfferOptions = {}): Promise<string> {
  const slots = options.slots ?? 1;
  const difficulty = options.minPowDifficulty ?? 8;
  const timestamp = options.timestamp ?? Math.floor(Date.now() / 1000);
  const days = options.expiresDays ?? 1 + (offersMade++ % 300);
  const record = buildOfferRecord(sponsor.publicKey, slots, 'probationary', days, difficulty, false, timestamp);
  const result = (await node.call('create_sponsorship_offer', {
    sponsor_pubkey: sponsor.publicKey,
    slots,
    offer_type: 'probationary',
    expires_days: days,
    min_pow_difficulty: difficulty,
    application_required: false,
    auto_approve: options.autoApprove ?? true,
    signature: await sponsor.sign(record),
    timestamp,
  })) as { offer_id: string };
  return result.offer_id;
}
