// @vitest-environment jsdom
// The submitting hooks in the providers a client mounts, against the real
// stand-in node, signing through the shared identity signer in node mode
// (sign_message) and browser mode (the stored seed).
import 'fake-indexeddb/auto';
import { act, cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { ActionType, computePow, createChallenge, getConfig, getDifficulty, solutionToRpcParams } from '../pow/actionPow';
import { readHexBytes, utf8Bytes } from '../shared/encoding';
import { saveStoredIdentity } from '../identity/identityStore';
import { createParentConfigStore, type ParentConfigStore } from '../rpc/parentConfig';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { postContent, type ActionSigner } from '../signing/signedActions';
import { IdentityProvider } from '../providers/IdentityProvider';
import { NodeIdentityProvider } from '../providers/NodeIdentityProvider';
import { RpcProvider, useRpc } from '../providers/RpcProvider';
import { createSpaceAsNode, nodeActor, seedActor, sponsorThroughMarket, type NodeActor } from '../testing/actions';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { postFromParent, setEmbedded, until } from '../testing/dom';
import { startQn, type RunningNode } from '../testing/qn';
import { initWasmForNode } from '../testing/wasm-node';
import { useIdentitySigner } from './useIdentitySigner';
import { usePoolContribution } from './usePoolContribution';
import { usePostSubmit } from './usePostSubmit';
import { useReplySubmit } from './useReplySubmit';
import { useSpamReport } from './useSpamReport';
import type { ClientName } from '../client/profile';
import { TestClientProfile } from '../testing/providers';
import { getNodeQueryClient } from '../reads/nodeQueries';

const SEED = '6d'.repeat(32);
const keyProvider = indexedDbKeyProvider('signed-actions-test');
const quiet = { error() {} };

let qn: RunningNode;
let node: NodeActor;
let spaceId: string;
let store: ParentConfigStore;
let browserAddress: string;
const browser = seedActor(SEED);

beforeAll(async () => {
  const wasm = await initWasmForNode();
  const kp = wasm.WasmKeypair.fromSeed(readHexBytes(SEED, 32)!);
  browserAddress = kp.address();
  kp.free();
  qn = await startQn();
  node = await nodeActor(qn);
  spaceId = await createSpaceAsNode(node, 'hooks');
  await sponsorThroughMarket(node, browser);
});
afterAll(() => qn?.stop());
beforeEach(() => {
  localStorage.clear();
  store = createParentConfigStore({ nodeFields: 'texts' });
});
afterEach(() => {
  cleanup();
  store.dispose();
  setEmbedded(false);
  vi.restoreAllMocks();
  getNodeQueryClient().clear();
});

function wrapperFor(client: ClientName, endpoint: () => string) {
  return function Wrapper({ children }: { children: ReactNode }) {
    return (
      <TestClientProfile profile={CLIENT_PROFILES[client]}>
        <RpcProvider options={{ client, parentConfigStore: store, localEndpoint: endpoint(), identityStore: { keyProvider } }}>
          <IdentityProvider storeOptions={{ keyProvider }}>
            <NodeIdentityProvider>{children}</NodeIdentityProvider>
          </IdentityProvider>
        </RpcProvider>
      </TestClientProfile>
    );
  };
}

function useAll(client: ClientName) {
  return {
    rpc: useRpc(),
    signer: useIdentitySigner({ ...CLIENT_PROFILES[client].identitySigner, parentConfigStore: store }),
    post: usePostSubmit({ logger: quiet }),
    reply: useReplySubmit({ logger: quiet }),
    pool: usePoolContribution({ logger: quiet }),
    spam: useSpamReport({ logger: quiet }),
  };
}

async function mine(type: ActionType, text: string, author: string) {
  const challenge = await createChallenge(type, utf8Bytes(text), readHexBytes(author, 32)!, getDifficulty(type));
  return solutionToRpcParams(await computePow(challenge, getConfig()));
}

/** A signer that waits for the test before it signs, to observe the busy flag. */
function heldSigner(inner: ActionSigner) {
  let release!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  let asked = false;
  return {
    signer: { sign: async (m: Uint8Array) => ((asked = true), await gate, inner.sign(m)) } as ActionSigner,
    release,
    asked: () => asked,
  };
}

describe('submitting hooks', () => {
  it('node mode (feed): post, reply and reaction through sign_message, with the busy flag around each', async () => {
    setEmbedded(true);
    const { result } = renderHook(() => useAll('feed'), { wrapper: wrapperFor('feed', () => qn.endpoint) });
    postFromParent({ type: 'KORVALENT_RPC_CONFIG', rpcEndpoint: qn.endpoint, rpcAuth: qn.authHeader, nodeAddress: 'vx1node' });
    await until(() => result.current.rpc.connected && result.current.signer.hasIdentity, 'the node identity');
    const { signer } = result.current;
    expect(signer).toMatchObject({ mode: 'node', publicKey: node.publicKey });

    const held = heldSigner(signer);
    const proof = await mine(ActionType.Post, postContent('Node post', 'body'), node.publicKey);
    let posted!: Promise<{ success: boolean; contentId?: string }>;
    act(() => {
      posted = result.current.post.submitPost(spaceId, 'Node post', 'body', node.publicKey, held.signer, proof);
    });
    await until(held.asked, 'the signer to be asked');
    expect(result.current.post.submitting).toBe(true);
    held.release();
    let outcome!: { success: boolean; contentId?: string };
    await act(async () => {
      outcome = await posted;
    });
    expect(outcome).toEqual({ success: true, contentId: expect.stringMatching(/^sha256:[0-9a-f]{64}$/) });
    expect(result.current.post).toMatchObject({ submitting: false, error: null });

    const replyProof = await mine(ActionType.Reply, 'node reply', node.publicKey);
    await act(async () => {
      expect(await result.current.reply.submitReply(outcome.contentId!, 'node reply', node.publicKey, signer, replyProof)).toMatchObject({
        success: true,
      });
    });
    await act(async () => {
      expect(await result.current.pool.contribute(outcome.contentId!, node.publicKey, signer, 5)).toEqual({ success: true });
    });
    expect(result.current.pool).toMatchObject({ contributing: false, error: null });
  });

  it('browser mode (chat): engagement, spam report and defence signed with the stored seed', async () => {
    await saveStoredIdentity({ address: browserAddress, publicKey: browser.publicKey, seed: SEED, createdAt: 1 }, { keyProvider });
    const { result } = renderHook(() => useAll('chat'), { wrapper: wrapperFor('chat', () => qn.endpoint) });
    await until(() => result.current.rpc.connected && result.current.signer.hasIdentity, 'the stored identity');
    const { signer } = result.current;
    expect(signer).toMatchObject({ mode: 'browser', publicKey: browser.publicKey });
    const proof = await mine(ActionType.Post, postContent('Browser post', 'b'), browser.publicKey);
    let contentId = '';
    await act(async () => {
      const posted = await result.current.post.submitPost(spaceId, 'Browser post', 'b', browser.publicKey, signer, proof);
      contentId = posted.contentId ?? '';
    });
    expect(contentId).toMatch(/^sha256:/);
    await act(async () => {
      expect(await result.current.pool.contribute(contentId, browser.publicKey, signer)).toEqual({ success: true });
      expect(await result.current.spam.reportSpam(contentId, 'off_topic', browser.publicKey, signer)).toEqual({
        success: true,
        thresholdReached: false,
      });
    });
    // The puzzle takes about 4,096 attempts; progress is published every 256.
    expect(result.current.spam.progress.attempts % 256).toBe(0);
    await act(async () => {
      expect(await result.current.spam.defendContent(contentId, node.publicKey, node.signer)).toMatchObject({ success: true });
    });
    expect(result.current.spam).toMatchObject({ submitting: false, error: null });
  });

  it('a node refusal lands in the result and in `error`, which the next run replaces', async () => {
    await saveStoredIdentity({ address: browserAddress, publicKey: browser.publicKey, seed: SEED, createdAt: 1 }, { keyProvider });
    const { result } = renderHook(() => useAll('feed'), { wrapper: wrapperFor('feed', () => qn.endpoint) });
    await until(() => result.current.rpc.connected && result.current.signer.hasIdentity, 'the stored identity');
    const { signer } = result.current;
    const proof = await mine(ActionType.Reply, 'orphan', browser.publicKey);
    await act(async () => {
      const out = await result.current.reply.submitReply('sha256:' + '00'.repeat(32), 'orphan', browser.publicKey, signer, proof);
      expect(out).toEqual({ success: false, error: expect.stringMatching(/^RPC Error -32004: Content not found/) });
    });
    expect(result.current.reply.error).toMatch(/^RPC Error -32004: /);
    const none: ActionSigner = { sign: async () => null };
    await act(async () => {
      expect(await result.current.reply.submitReply('sha256:' + '00'.repeat(32), 'orphan', browser.publicKey, none, proof)).toEqual({
        success: false,
        error: 'Failed to sign reply',
      });
    });
    expect(result.current.reply).toMatchObject({ submitting: false, error: 'Failed to sign reply' });
  });

  it('without a connection: a failed result at once, the feed naming it for posts', async () => {
    const dead = 'http://127.0.0.1:9';
    const none: ActionSigner = { sign: vi.fn(async () => null) };
    const proof = { pow_nonce: 0, pow_difficulty: 0, pow_nonce_space: '00'.repeat(8), pow_hash: '00'.repeat(32), timestamp: 1 };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const client of ['feed', 'forum'] as const) {
      const { result, unmount } = renderHook(() => useAll(client), { wrapper: wrapperFor(client, () => dead) });
      await act(async () => {
        const post = await result.current.post.submitPost(spaceId, 't', 'b', browser.publicKey, none, proof);
        expect(post).toEqual(client === 'feed' ? { success: false, error: 'Not connected to node' } : { success: false });
        expect(await result.current.pool.contribute('sha256:' + '11'.repeat(32), browser.publicKey, none)).toEqual({ success: false });
        expect(await result.current.spam.reportSpam('11'.repeat(32), 'repetitive', browser.publicKey, none)).toEqual({
          success: false,
          thresholdReached: false,
        });
      });
      expect(result.current.post.error).toBe(client === 'feed' ? 'Not connected to node' : null);
      unmount();
    }
    expect(none.sign).not.toHaveBeenCalled();
  });
});
