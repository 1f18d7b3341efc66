// scripts/second-person.mjs as the README runs it: from the first person's
// regtest identity, the second person's folder is made one of that network,
// and a stand-in started there (as their host starts it) has the first
// person's identity as its network's genesis, over the first person's store.
import { spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { afterAll, describe, expect, it } from 'vitest';

import { cookieCall, type RunningNode } from 'korvalent-frontend/testing';

import { startStandIn, type NodeAccess } from './standIn';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const QN = process.env.KORVALENT_QN ?? path.join(root, 'build/dist/binaries/qn');
const env = { ...process.env, KORVALENT_PASSWORD: 'two people' };
const folder = mkdtempSync(path.join(tmpdir(), 'korvalent-pair-'));
const nodes: ChildProcess[] = [];

afterAll(async () => {
  await Promise.all(
    nodes.map((n) => {
      if (n.exitCode !== null) return undefined;
      const exited = new Promise((r) => n.once('exit', r));
      n.kill('SIGTERM');
      return exited;
    }),
  );
  rmSync(folder, { recursive: true, force: true });
});

function createIdentity(config: string): void {
  const made = spawnSync(QN, ['--regtest', 'identity', 'create', '--data-dir', path.join(config, 'korvalent')], { env, encoding: 'utf8' });
  expect(made.status, made.stderr).toBe(0);
}

function secondPerson(first: string, second: string) {
  return spawnSync('node', [path.join(root, 'scripts/second-person.mjs'), first, second], { encoding: 'utf8' });
}

/** A stand-in on `config`'s regtest folder, as that person's host starts it. */
async function startNode(config: string): Promise<NodeAccess> {
  const { child, access } = await startStandIn(QN, config, env);
  nodes.push(child);
  return access;
}

describe('the second person on one machine', () => {
  it('joins the first person\'s regtest network, whose genesis is the first person', async () => {
    const ada = path.join(folder, 'ada');
    const ben = path.join(folder, 'ben');
    createIdentity(ada);
    // Ben's host already ran once: his window size stays.
    mkdirSync(path.join(ben, 'lanternhub'), { recursive: true });
    writeFileSync(path.join(ben, 'lanternhub', 'settings.json'), '{"network":"testnet","window_width":800,"window_height":600}');
    const prepared = secondPerson(ada, ben);
    expect(prepared.status, prepared.stderr).toBe(0);
    expect(JSON.parse(readFileSync(path.join(ben, 'lanternhub', 'settings.json'), 'utf8'))).toEqual({
      network: 'regtest',
      window_width: 800,
      window_height: 600,
    });
    createIdentity(ben);

    const adaNode = await startNode(ada);
    const adaKey = (await cookieCall<{ public_key: string }>(adaNode as RunningNode, 'get_identity_info', {})).public_key;
    const benNode = await startNode(ben);
    const call = <T>(method: string, params: unknown) => cookieCall<T>(benNode as RunningNode, method, params);
    const benKey = (await call<{ public_key: string }>('get_identity_info', {})).public_key;
    expect(benKey).not.toBe(adaKey);
    expect(await call('get_sponsorship_info', { identity_pubkey: adaKey })).toMatchObject({ is_genesis: true });
    expect(await call('get_sponsorship_info', { identity_pubkey: benKey })).toMatchObject({ is_sponsored: false });
    // Ben's node keeps no store of its own: it opened Ada's.
    expect(existsSync(path.join(ben, 'korvalent-regtest', 'qn.sqlite'))).toBe(false);
    expect(existsSync(path.join(ada, 'korvalent-regtest', 'qn.sqlite'))).toBe(true);
    expect(prepared.stdout).toContain(`XDG_CONFIG_HOME=${ben}`);
  });

  it('refuses a first person without a regtest identity, and one folder for both', () => {
    const nobody = path.join(folder, 'nobody');
    const refused = secondPerson(nobody, path.join(folder, 'someone'));
    expect(refused.status).toBe(1);
    expect(refused.stderr).toContain('the first person creates an identity on Regtest first');
    expect(existsSync(path.join(folder, 'someone'))).toBe(false);
    expect(secondPerson(nobody, nobody).status).toBe(1);
  });
});
