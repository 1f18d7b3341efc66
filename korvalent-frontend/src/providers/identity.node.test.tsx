// @vitest-environment jsdom
// The connection, the node identity and both signers against the real
// stand-in node on regtest.
import 'fake-indexeddb/auto';
import { cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useIdentitySigner } from '../hooks/useIdentitySigner';
import { useNodeRemoteSigner } from '../hooks/useRemoteSigner';
import { bytesToHex, utf8Bytes } from '../shared/encoding';
import { saveStoredIdentity } from '../identity/identityStore';
import { createParentConfigStore, type ParentConfigStore } from '../rpc/parentConfig';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { requestSigningText } from '../rpc/rpc';
import { postFromParent, setEmbedded, until } from '../testing/dom';
import { nodeForFile, nodeModeConfig } from '../testing/nodeForFile';
import { initWasmForNode } from '../testing/wasm-node';
import type { KorvalentWasm } from '../wasm';
import { IdentityProvider } from './IdentityProvider';
import { NodeIdentityProvider, useNodeIdentity } from './NodeIdentityProvider';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { RpcProvider, rpcProviderOptions, useRpc } from './RpcProvider';
import { getNodeQueryClient } from '../reads/nodeQueries';

let wasm: KorvalentWasm;
let store: ParentConfigStore;
const keyProvider = indexedDbKeyProvider('qn-signer-test');

const node = nodeForFile(async () => {
  wasm = await initWasmForNode();
});
afterEach(() => {
  cleanup();
  store?.dispose();
  setEmbedded(false);
  localStorage.clear();
  vi.restoreAllMocks();
  getNodeQueryClient().clear();
});

function wrapper({ children }: { children: ReactNode }) {
  return (
    <RpcProvider options={{ client: 'feed', parentConfigStore: store, localEndpoint: node.qn.endpoint, identityStore: { keyProvider } }}>
      <IdentityProvider storeOptions={{ keyProvider }}>
        <NodeIdentityProvider>{children}</NodeIdentityProvider>
      </IdentityProvider>
    </RpcProvider>
  );
}

const useAll = () => ({
  rpc: useRpc(),
  node: useNodeIdentity(),
  signer: useIdentitySigner({ ...CLIENT_PROFILES.feed.identitySigner, parentConfigStore: store }),
});

const shellConfig = () => nodeModeConfig(node);

describe('against qn', () => {
  it('node mode: adopts the node identity and signs through sign_message with the cookie credential', async () => {
    expect(node.identity.has_identity).toBe(true);
    setEmbedded(true);
    store = createParentConfigStore({ nodeFields: 'texts' });
    const { result } = renderHook(useAll, { wrapper });
    postFromParent(shellConfig());
    await until(() => result.current.signer.hasIdentity, 'the node identity', 30_000);
    expect(result.current.signer).toMatchObject({ mode: 'node', publicKey: node.identity.public_key, address: node.identity.address });

    const message = utf8Bytes('korvalent test message');
    const signature = await result.current.signer.sign(message);
    expect(signature).toHaveLength(64);
    expect(wasm.verify_signature(result.current.signer.publicKeyBytes!, message, signature!)).toBe(true);
  });

  it('browser mode: the stored key connects and signs, and the node accepts its signature', async () => {
    store = createParentConfigStore({ nodeFields: 'texts' });
    const kp = new wasm.WasmKeypair();
    const publicKey = bytesToHex(kp.publicKey());
    await saveStoredIdentity({ address: kp.address(), publicKey, seed: bytesToHex(kp.seed()), createdAt: 1 }, { keyProvider });
    kp.free();
    const { result } = renderHook(useAll, { wrapper });
    await until(() => result.current.rpc.connected && result.current.signer.hasIdentity, 'the browser identity', 30_000);
    expect(result.current.signer).toMatchObject({ mode: 'browser', publicKey });

    // A request signed by the signer itself: the node verifies it.
    const send = async (tamper: boolean) => {
      const params = '{}';
      const timestamp = String(Math.floor(Date.now() / 1000));
      const text = await requestSigningText('get_info', params, timestamp);
      const signature = (await result.current.signer.sign(utf8Bytes(text)))!;
      if (tamper) signature[0] ^= 1;
      const reply = await fetch(node.qn.endpoint, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-VX-Identity': publicKey, 'X-VX-Timestamp': timestamp, 'X-VX-Signature': bytesToHex(signature) },
        body: `{"jsonrpc":"2.0","id":1,"method":"get_info","params":${params}}`,
      });
      return reply.status;
    };
    expect(await send(false)).toBe(200);
    expect(await send(true)).toBe(401);
  });

  it('reconnects after a node restart with the credential the shell sends next', async () => {
    setEmbedded(true);
    store = createParentConfigStore({ nodeFields: 'texts' });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderHook(useAll, { wrapper });
    postFromParent(shellConfig());
    await until(() => result.current.rpc.connected, 'the connection', 30_000);
    const before = result.current.rpc.rpc!;

    await node.qn.restart(async () => {
      await expect(before.call('get_info')).rejects.toThrow();
    });
    // The old cookie is void now.
    await expect(before.call('get_identity_info', {})).rejects.toThrow(/^HTTP 401/);
    postFromParent(shellConfig());
    await until(() => result.current.rpc.rpc !== before, 'the new connection', 30_000);
    const info = await result.current.rpc.rpc!.call('get_identity_info', {});
    expect(info.public_key).toBe(node.identity.public_key);
    expect(await result.current.node.sign(Uint8Array.of(1, 2, 3))).toHaveLength(64);
  });

  it('forum: registers the node as remote signer; requests then go signed by the node, without the header', async () => {
    setEmbedded(true);
    store = createParentConfigStore({ nodeFields: 'drop' });
    const forumWrapper = ({ children }: { children: ReactNode }) => (
      <RpcProvider options={{ ...rpcProviderOptions(CLIENT_PROFILES.forum), parentConfigStore: store }}>
        <NodeIdentityProvider>{children}</NodeIdentityProvider>
      </RpcProvider>
    );
    const { result } = renderHook(
      () => {
        useNodeRemoteSigner();
        return useRpc();
      },
      { wrapper: forumWrapper },
    );
    postFromParent(shellConfig());
    await until(() => result.current.authReady === true, 'the remote signer', 30_000);
    const calls: string[] = [];
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
      const body = JSON.parse(String(init?.body)) as { method: string };
      const headers = init?.headers as Record<string, string>;
      calls.push(`${body.method}:${headers.Authorization ? 'header' : headers['X-VX-Signature'] ? 'signed' : 'bare'}`);
      return realFetch(input, init);
    });
    const info = await result.current.rpc!.call('get_identity_info', {});
    expect(info.public_key).toBe(node.identity.public_key);
    expect(calls).toEqual(['sign_message:header', 'get_identity_info:signed']);
  });
});
