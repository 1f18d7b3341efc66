// A stand-in on one person's regtest identity, started as their host starts
// it (the base folder under their configuration), and how to reach it once
// its cookie says it is ready.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { freePortPair, type RunningNode } from 'korvalent-frontend/testing';

export type NodeAccess = Pick<RunningNode, 'endpoint' | 'authHeader'>;

export async function startStandIn(
  qn: string,
  config: string,
  env: NodeJS.ProcessEnv,
): Promise<{ child: ChildProcess; access: NodeAccess }> {
  const networkDir = path.join(config, 'korvalent-regtest');
  const port = await freePortPair();
  let log = '';
  const child = spawn(qn, ['--regtest', 'node', 'start', '--data-dir', path.join(config, 'korvalent'), '--listen', `127.0.0.1:${port}`], { env });
  child.stdout?.on('data', (d: Buffer) => (log += d.toString()));
  child.stderr?.on('data', (d: Buffer) => (log += d.toString()));
  const cookieFile = path.join(networkDir, '.cookie');
  const deadline = Date.now() + 120_000;
  while (!existsSync(cookieFile) || !readFileSync(cookieFile, 'utf8').trim()) {
    if (child.exitCode !== null || Date.now() > deadline) throw new Error(`the stand-in did not start:\n${log}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  const cookie = readFileSync(cookieFile, 'utf8').trim();
  return {
    child,
    access: {
      endpoint: `http://${readFileSync(path.join(networkDir, '.rpc_addr'), 'utf8').trim()}`,
      authHeader: `Basic ${Buffer.from(`__cookie__:${cookie}`).toString('base64')}`,
    },
  };
}
