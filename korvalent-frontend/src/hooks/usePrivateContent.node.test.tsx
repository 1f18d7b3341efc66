// @vitest-environment jsdom
// Node-managed encryption against the real stand-in node: the node's
// envelopes open with the runtime's own space-key functions and the other
// way round, in the feed's form (cookie credential) and the forum's
// (requests signed by the node once authentication is ready).
import 'fake-indexeddb/auto';
import { cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { decryptWithSpaceKey, encryptWithSpaceKey } from '../encryption/encryption';
import { createParentConfigStore, type ParentConfigStore } from '../rpc/parentConfig';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { NodeIdentityProvider } from '../providers/NodeIdentityProvider';
import { RpcProvider, rpcProviderOptions, useRpc } from '../providers/RpcProvider';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { postFromParent, setEmbedded, until } from '../testing/dom';
import { nodeForFile, nodeModeConfig } from '../testing/nodeForFile';
import { cookieCall } from '../testing/qn';
import { usePrivateContent, type PrivateContentOptions } from './usePrivateContent';
import { useNodeRemoteSigner } from './useRemoteSigner';

const SPACE_HEX = '04' + '5a'.repeat(15);
const OTHER_SPACE_HEX = '04' + '6b'.repeat(15);
const SPACE_KEY = Uint8Array.from({ length: 32 }, (_, i) => i * 7 + 1);
const SECRET = 'members only: Grüße 🌍';

let spaceSp1: string;
let store: ParentConfigStore;
const keyProvider = indexedDbKeyProvider('private-content-test');

const node = nodeForFile(async (qn) => {
  const added = await cookieCall<{ space_id_bech32: string }>(qn, 'regtest_add_space_key', {
    space_id: SPACE_HEX,
    key: Buffer.from(SPACE_KEY).toString('hex'),
  });
  spaceSp1 = added.space_id_bech32;
});
afterEach(() => {
  cleanup();
  store?.dispose();
  setEmbedded(false);
  localStorage.clear();
  vi.restoreAllMocks();
});

const shellConfig = () => nodeModeConfig(node);

function render(client: 'feed' | 'forum', options: PrivateContentOptions) {
  setEmbedded(true);
  store = createParentConfigStore({ nodeFields: client === 'forum' ? 'drop' : 'texts' });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <RpcProvider options={{ ...rpcProviderOptions(CLIENT_PROFILES[client]), parentConfigStore: store, identityStore: { keyProvider } }}>
      <NodeIdentityProvider>{children}</NodeIdentityProvider>
    </RpcProvider>
  );
  return renderHook(
    () => {
      if (client === 'forum') useNodeRemoteSigner();
      return { rpc: useRpc(), content: usePrivateContent(options) };
    },
    { wrapper },
  );
}

describe('usePrivateContent against qn', () => {
  it('feed: the node seals and opens envelopes that the runtime opens and seals with the key', async () => {
    const warnings: unknown[][] = [];
    const logger = { warn: (...args: unknown[]) => warnings.push(args) };
    const { result } = render('feed', { logger });
    // Without a connection nothing is sent and nothing comes back.
    expect(await result.current.content.encryptForSpace(SPACE_HEX, SECRET)).toBeNull();

    postFromParent(shellConfig());
    await until(() => result.current.rpc.connected, 'the connection', 30_000);
    const envelope = await result.current.content.encryptForSpace(SPACE_HEX, SECRET);
    expect(envelope).toMatch(/^\[PRIVATE:v1:[A-Za-z0-9+/]+=*\]$/);
    expect(await decryptWithSpaceKey(envelope!, SPACE_KEY)).toBe(SECRET);

    const local = await encryptWithSpaceKey(SECRET, SPACE_KEY);
    expect(await result.current.content.decryptForSpace(SPACE_HEX, local)).toBe(SECRET);
    // The "sp1" form names the same space; a stored post's "\n\n" + envelope opens too.
    expect(await result.current.content.decryptForSpace(spaceSp1, `\n\n${local}`)).toBe(SECRET);

    // A space the node holds no key for, and a damaged envelope: null, and the content is never logged.
    expect(await result.current.content.encryptForSpace(OTHER_SPACE_HEX, SECRET)).toBeNull();
    expect(await result.current.content.decryptForSpace(SPACE_HEX, local.replace(/.(?=\]$)/, (c) => (c === 'A' ? 'B' : 'A')))).toBeNull();
    expect(warnings.map((w) => w[0])).toEqual(['[PrivateContent] encrypt failed:', '[PrivateContent] decrypt failed:']);
    expect(JSON.stringify(warnings)).not.toContain('members only');
    expect(JSON.stringify(warnings)).not.toContain(local.slice(12, 40));
  });

  it('forum: waits for request authentication, then calls signed by the node', async () => {
    const { result } = render('forum', { requireAuth: true, logger: { warn() {} } });
    postFromParent(shellConfig());
    await until(() => result.current.rpc.connected, 'the connection', 30_000);
    if (!result.current.rpc.authReady) {
      expect(await result.current.content.encryptForSpace(SPACE_HEX, SECRET)).toBeNull();
    }
    await until(() => result.current.rpc.authReady === true, 'the remote signer', 30_000);
    const methods: string[] = [];
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
      const headers = init?.headers as Record<string, string>;
      const method = (JSON.parse(String(init?.body)) as { method: string }).method;
      methods.push(`${method}:${headers['X-VX-Signature'] ? 'signed' : headers.Authorization ? 'header' : 'bare'}`);
      return realFetch(input, init);
    });
    const envelope = await result.current.content.encryptForSpace(SPACE_HEX, SECRET);
    expect(await decryptWithSpaceKey(envelope!, SPACE_KEY)).toBe(SECRET);
    expect(await result.current.content.decryptForSpace(SPACE_HEX, envelope!)).toBe(SECRET);
    expect(methods.filter((m) => m.endsWith('private_content:signed'))).toEqual([
      'encrypt_private_content:signed',
      'decrypt_private_content:signed',
    ]);
  });
});
