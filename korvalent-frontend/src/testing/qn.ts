// Starts the real stand-in node (regtest unless told) in a temporary folder
// for tests and benchmarks: an identity first, then `node start` on free
// loopback ports, ready once its .cookie appears. $KORVALENT_QN names the
// binary; by default the one the main build installs.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');

export const QN_PATH = process.env.KORVALENT_QN ?? path.join(repoRoot, 'build', 'dist', 'binaries', 'qn');

const PASSWORD = 'runtime-test-password';

export interface RunningNode {
  endpoint: string;
  cookie: string;
  /** "Basic " + base64("__cookie__:" + cookie). */
  authHeader: string;
  /** The network folder holding .cookie, .rpc_addr and the identity. */
  networkDir: string;
  output(): string;
  /**
   * Stops the node and starts it again on the same port and folder; the
   * node makes a new cookie, which `cookie` and `authHeader` then hold.
   * `whileDown` runs between the two.
   */
  restart(whileDown?: () => Promise<void>): Promise<void>;
  stop(): Promise<void>;
}

export interface QnOptions {
  /** The network whose folder and flag the node uses; regtest by default. */
  network?: 'regtest' | 'testnet';
  /** Further switches for `node start` (a fixed clock, say). */
  extraArgs?: string[];
  /** A network to seed the node with (the stand-in's fixture format). */
  fixture?: object;
}

function portIsFree(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen({ port, host: '127.0.0.1', exclusive: true }, () => server.close(() => resolve(true)));
  });
}

/**
 * A port p such that p and p + 1 are both free now, below the system's range
 * for outgoing connections (from 32768), whose ports another test's
 * connection could take between this check and the node's bind, and above
 * 10080, the highest of the ports that fetch and the web views refuse to
 * call ("bad port").
 */
export async function freePortPair(): Promise<number> {
  for (let attempt = 0; attempt < 50; attempt++) {
    const port = 10_081 + Math.floor(Math.random() * 21_900);
    if ((await portIsFree(port)) && (await portIsFree(port + 1))) return port;
  }
  throw new Error('no free loopback port pair');
}

async function waitFor<T>(what: string, probe: () => T | undefined, child: ChildProcess, log: () => string): Promise<T> {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`qn exited (${child.exitCode ?? child.signalCode}) before ${what}:\n${log()}`);
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}:\n${log()}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function startQn(options: QnOptions = {}): Promise<RunningNode> {
  if (!existsSync(QN_PATH)) {
    throw new Error(`qn is not built at ${QN_PATH}: run the build or set KORVALENT_QN`);
  }
  const root = mkdtempSync(path.join(tmpdir(), 'korvalent-rt-'));
  const base = path.join(root, 'korvalent');
  const network = options.network ?? 'regtest';
  const flag = `--${network}`;
  const networkDir = path.join(root, `korvalent-${network}`);
  const env = { ...process.env, KORVALENT_PASSWORD: PASSWORD };
  const created = spawnSync(QN_PATH, [flag, 'identity', 'create', '--data-dir', base], {
    env,
    encoding: 'utf8',
    timeout: 60_000,
  });
  if (created.status !== 0) {
    rmSync(root, { recursive: true, force: true });
    throw new Error(`qn identity create failed (${created.status}): ${created.stderr}${created.stdout}`);
  }
  const fixtureArgs: string[] = [];
  if (options.fixture) {
    const file = path.join(root, 'fixture.json');
    writeFileSync(file, JSON.stringify(options.fixture));
    fixtureArgs.push('--seed-fixture', file);
  }
  const port = await freePortPair();
  let output = '';
  const launch = (): ChildProcess => {
    const c = spawn(
      QN_PATH,
      [flag, 'node', 'start', '--data-dir', base, '--listen', `127.0.0.1:${port}`, ...fixtureArgs, ...(options.extraArgs ?? [])],
      { env, stdio: ['ignore', 'pipe', 'pipe'] },
    );
    c.stdout?.on('data', (d: Buffer) => (output += d.toString()));
    c.stderr?.on('data', (d: Buffer) => (output += d.toString()));
    return c;
  };
  let child = launch();
  const halt = async (): Promise<void> => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise<void>((r) => child.once('exit', () => r()));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
      await exited;
      clearTimeout(timer);
    }
  };
  const stop = async (): Promise<void> => {
    await halt();
    rmSync(root, { recursive: true, force: true });
  };
  const cookiePath = path.join(networkDir, '.cookie');
  const readCookie = (previous?: string) =>
    waitFor(
      '.cookie',
      () => {
        if (!existsSync(cookiePath)) return undefined;
        const text = readFileSync(cookiePath, 'utf8').trim();
        return text && text !== previous ? text : undefined;
      },
      child,
      () => output,
    );
  try {
    const cookie = await readCookie();
    // The fixture's id lines are on the pipe before the cookie, but may not
    // have been read from it yet.
    if (options.fixture || options.extraArgs?.includes('--seed-fixture')) {
      await waitFor('the fixture', () => (output.includes('qn: seeded from fixture') ? true : undefined), child, () => output);
    }
    const rpcAddr = readFileSync(path.join(networkDir, '.rpc_addr'), 'utf8').trim();
    const authFor = (c: string) => `Basic ${Buffer.from(`__cookie__:${c}`).toString('base64')}`;
    const running: RunningNode = {
      endpoint: `http://${rpcAddr}`,
      cookie,
      authHeader: authFor(cookie),
      networkDir,
      output: () => output,
      restart: async (whileDown) => {
        const previous = running.cookie;
        await halt();
        await whileDown?.();
        child = launch();
        running.cookie = await readCookie(previous);
        running.authHeader = authFor(running.cookie);
      },
      stop,
    };
    return running;
  } catch (error) {
    await stop();
    throw error;
  }
}

/** One JSON-RPC call to `node` with its cookie; a node error throws with its JSON. */
export async function cookieCall<T>(node: RunningNode, method: string, params: unknown): Promise<T> {
  const reply = await fetch(node.endpoint, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: node.authHeader },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params }),
  });
  const body = (await reply.json()) as { result?: T; error?: unknown };
  if (body.result === undefined) throw new Error(`${method}: ${JSON.stringify(body.error)}`);
  return body.result;
}

export interface QnPair {
  a: RunningNode;
  b: RunningNode;
  /** The node identities' public keys. */
  keyA: string;
  keyB: string;
  /** Stops both and removes their store. */
  stop(): Promise<void>;
}

/**
 * Two stand-ins over one store, each with its own node identity and
 * sponsoring every identity: what one writes, the other reads.
 */
export async function startQnPair(): Promise<QnPair> {
  const storeDir = mkdtempSync(path.join(tmpdir(), 'korvalent-qn-pair-'));
  const shared = ['--auto-sponsor', '--store', path.join(storeDir, 'shared.sqlite')];
  const nodes: RunningNode[] = [];
  const stop = async () => {
    await Promise.all(nodes.map((n) => n.stop()));
    rmSync(storeDir, { recursive: true, force: true });
  };
  // One after the other: the first creates the shared store, which the
  // second then opens, rather than both creating it at once.
  try {
    nodes.push(await startQn({ extraArgs: shared }));
    nodes.push(await startQn({ extraArgs: shared }));
  } catch (error) {
    await stop();
    throw error;
  }
  const [a, b] = nodes as [RunningNode, RunningNode];
  const key = async (n: RunningNode) => (await cookieCall<{ public_key: string }>(n, 'get_identity_info', {})).public_key;
  return { a, b, keyA: await key(a), keyB: await key(b), stop };
}
