// @vitest-environment jsdom
// Node mode end to end against two real stand-ins over one store, each with
// its own identity: node A creates a managed private space and mints an
// invite code for node B through the invite dialog; B redeems it through
// the join box; A encrypts, B decrypts. Codes for another identity, damaged or cut short, are
// refused with the texts the join box shows.
import 'fake-indexeddb/auto';
import { ed25519 } from '@noble/curves/ed25519.js';
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import type { PrivateSpaceIdentity } from '../components/privateSpaces/identity';
import { InviteModal } from '../components/privateSpaces/InviteModal';
import { JoinPrivateSpace } from '../components/privateSpaces/JoinPrivateSpace';
import type { ParentConfigStore } from '../rpc/parentConfig';
import { bytesToHex } from '../shared/encoding';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { spaceIdToBech32 } from '../ids/spaceIds';
import { NodeIdentityProvider } from '../providers/NodeIdentityProvider';
import { RpcProvider, rpcProviderOptions, useRpc } from '../providers/RpcProvider';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { TestClientProfile } from '../testing/providers';
import { setEmbedded, until } from '../testing/dom';
import { startQnPair, type QnPair, type RunningNode } from '../testing/qn';
import { usePrivateContent } from './usePrivateContent';
import { useCreatePrivateSpace, useSpaceInvites } from './usePrivateSpaceActions';
import { usePrivateSpaces } from './usePrivateSpaceLists';

const SECRET = 'for members: Grüße 🌍';
/** An identity neither node holds. */
const THIRD = bytesToHex(ed25519.getPublicKey(Uint8Array.from({ length: 32 }, (_, i) => i + 3)));

let pair: QnPair;
let nodeA: RunningNode;
let nodeB: RunningNode;
let keyA: string;
let keyB: string;
const warnings: unknown[][] = [];
/** A's code for an identity neither node holds. */
let elsewhere = '';

beforeAll(async () => {
  pair = await startQnPair();
  ({ a: nodeA, b: nodeB, keyA, keyB } = pair);
}, 90_000);
afterAll(() => pair?.stop());
afterEach(() => {
  cleanup();
  setEmbedded(false);
  vi.restoreAllMocks();
});

/** The shell's configuration for one node, fixed: each provider talks to its own stand-in. */
function shellOf(node: RunningNode): ParentConfigStore {
  return {
    get: () => ({ rpcEndpoint: node.endpoint, rpcAuth: node.authHeader, nodeDisplayName: 'regtest node' }),
    subscribe: () => () => {},
    dispose() {},
  };
}

function providerFor(node: RunningNode, name: string, client: 'feed' | 'forum' = 'feed') {
  const options = {
    ...rpcProviderOptions(CLIENT_PROFILES[client]),
    parentConfigStore: shellOf(node),
    identityStore: { keyProvider: indexedDbKeyProvider(`ps-node-${name}`) },
  };
  return ({ children }: { children: ReactNode }) => (
    <TestClientProfile profile={CLIENT_PROFILES[client]}>
      <RpcProvider options={options}>
        <NodeIdentityProvider>{children}</NodeIdentityProvider>
      </RpcProvider>
    </TestClientProfile>
  );
}

function nodeHooks(node: RunningNode, name: string, account: string) {
  return renderHook(
    () => ({
      rpc: useRpc(),
      create: useCreatePrivateSpace(),
      invites: useSpaceInvites(),
      content: usePrivateContent({ logger: { warn: (...args: unknown[]) => warnings.push(args) } }),
      spaces: usePrivateSpaces(account),
    }),
    { wrapper: providerFor(node, name) },
  );
}

/** A view's own provider connects on its own: the view waits for it. */
function Connected({ name }: { name: string }): ReactNode {
  return <p data-testid={`connected-${name}`}>{String(useRpc().connected)}</p>;
}
const connectedView = (name: string) =>
  waitFor(() => expect(screen.getByTestId(`connected-${name}`).textContent).toBe('true'), { timeout: 30_000 });

function Where(): ReactNode {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

describe('private spaces in node mode, two stand-ins over one store', () => {
  it('creates, invites by code, joins through the join box and shares encrypted content', async () => {
    setEmbedded(true);
    const a = nodeHooks(nodeA, 'a', keyA);
    await until(() => a.result.current.rpc.connected, "A's connection", 30_000);

    const space = await a.result.current.create.createSpaceManaged('Coded room', 'where we plan');
    expect(space.spaceId).toMatch(/^[0-9a-f]{32}$/);
    expect(space.spaceIdBech32).toBe(spaceIdToBech32(space.spaceId));

    // Codes A mints: for B, for an identity that is not B, and B's damaged.
    // B's through the invite dialog, given only the "sp1" id: A's own key is
    // refused with the node's text, then B's code is shown to pass on.
    const nodeIdentity: PrivateSpaceIdentity = {
      mode: 'node',
      actor: { publicKey: keyA, seed: null, sign: () => Promise.reject(new Error('the node signs')) },
      loading: false,
    };
    const minted = vi.fn();
    const dialog = render(
      <MemoryRouter>
        <InviteModal identity={nodeIdentity} isOpen onClose={() => {}} spaceId={space.spaceIdBech32} notify={minted} />
        <Connected name="a" />
      </MemoryRouter>,
      { wrapper: providerFor(nodeA, 'a') },
    );
    await connectedView('a');
    const mint = async (invitee: string) => {
      fireEvent.change(screen.getByLabelText('Recipient Address'), { target: { value: invitee } });
      await waitFor(() => expect((screen.getByRole('button', { name: 'Create invite code' }) as HTMLButtonElement).disabled).toBe(false), {
        timeout: 30_000,
      });
      fireEvent.click(screen.getByRole('button', { name: 'Create invite code' }));
    };
    await mint(keyA);
    // The node's refusal in its own words, without the transport's "RPC Error -32602: Invalid params: ".
    expect((await screen.findByRole('alert', {}, { timeout: 30_000 })).textContent).toBe('Invitee must be another identity');
    await mint(keyB.toUpperCase());
    const shown = (await screen.findByLabelText('Invite code', {}, { timeout: 30_000 })) as HTMLInputElement;
    const code = shown.value;
    expect(code.startsWith('korvinv1:')).toBe(true);
    expect(minted).toHaveBeenCalledWith('Invite code created — share it with your invitee.', 'success');
    dialog.unmount();
    elsewhere = await a.result.current.invites.createBlob(space.spaceId, THIRD);
    const body = code.slice('korvinv1:'.length);
    const flipped = `korvinv1:${body.slice(0, 120)}${body[120] === 'A' ? 'B' : 'A'}${body.slice(121)}`;

    // B is not a member yet: A's envelope does not open there.
    const sealed = await a.result.current.content.encryptForSpace(space.spaceId, SECRET);
    expect(sealed).toMatch(/^\[PRIVATE:v1:/);

    const notify = vi.fn();
    render(
      <MemoryRouter initialEntries={['/spaces']}>
        <Routes>
          <Route
            path="*"
            element={
              <>
                <JoinPrivateSpace mode="node" notify={notify} />
                <Where />
                <Connected name="b" />
              </>
            }
          />
        </Routes>
      </MemoryRouter>,
      { wrapper: providerFor(nodeB, 'b') },
    );
    const b = nodeHooks(nodeB, 'b', keyB);
    await until(() => b.result.current.rpc.connected, "B's connection", 30_000);
    expect(await b.result.current.content.decryptForSpace(space.spaceId, sealed!)).toBeNull();
    expect(String(warnings.at(-1)?.[1])).toMatch(/not a member/);

    await connectedView('b');
    const field = screen.getByLabelText('Invite code');
    const join = async (text: string) => {
      notify.mockClear();
      fireEvent.change(field, { target: { value: text } });
      await waitFor(() => expect((screen.getByRole('button', { name: 'Join' }) as HTMLButtonElement).disabled).toBe(false), {
        timeout: 30_000,
      });
      fireEvent.click(screen.getByRole('button', { name: 'Join' }));
      await waitFor(() => expect(notify).toHaveBeenCalled(), { timeout: 30_000 });
      return notify.mock.calls[0];
    };
    const refusals: [string, string, RegExp][] = [
      ['a code for another identity', elsewhere, /this invite code is for another identity/],
      ['a damaged code', flipped, /the code's signature does not verify \(damaged\)/],
      ['a code cut short', code.slice(0, 60), /blob is not a korvinv1 invite code \(damaged or cut short\)/],
      ['not a code', 'hello', /blob is not a korvinv1 invite code/],
    ];
    for (const [what, text, shown] of refusals) {
      const [message, kind] = await join(text);
      expect(kind, what).toBe('error');
      expect(message, what).toMatch(shown);
      // The code stays in the field, and nothing was joined.
      expect((field as HTMLInputElement).value, what).toBe(text);
      expect(screen.getByTestId('where').textContent, what).toBe('/spaces');
    }

    const [joined, kind] = await join(`  ${code}\n`);
    expect([joined, kind]).toEqual(['Joined Coded room', 'success']);
    expect(screen.getByTestId('where').textContent).toBe(`/space/${space.spaceId}`);
    expect((field as HTMLInputElement).value).toBe('');

    // B now holds the key: A's envelope opens, in both id forms, and B's opens on A.
    expect(await b.result.current.content.decryptForSpace(space.spaceId, sealed!)).toBe(SECRET);
    expect(await b.result.current.content.decryptForSpace(space.spaceIdBech32, sealed!)).toBe(SECRET);
    const reply = await b.result.current.content.encryptForSpace(space.spaceId, 'heard you');
    expect(await a.result.current.content.decryptForSpace(space.spaceId, reply!)).toBe('heard you');

    // B's node lists the space it joined, with the name it decrypts.
    await act(async () => {
      await b.result.current.spaces.refetch();
    });
    await waitFor(() => expect(b.result.current.spaces.spaces.map((s) => [s.spaceId, s.name])).toContainEqual([space.spaceId, 'Coded room']), {
      timeout: 30_000,
    });

    // A second redemption of the same code is refused: B is a member already.
    const [again, againKind] = await join(code);
    expect(againKind).toBe('error');
    expect(again).not.toBe('Could not redeem this invite');
  }, 120_000);

  it("forum: the join box shows the node's refusal and keeps the code", async () => {
    expect(elsewhere).toMatch(/^korvinv1:/);
    setEmbedded(true);
    render(
      <MemoryRouter initialEntries={['/spaces']}>
        <JoinPrivateSpace mode="node" />
        <Where />
        <Connected name="forum-b" />
      </MemoryRouter>,
      { wrapper: providerFor(nodeB, 'forum-b', 'forum') },
    );
    await connectedView('forum-b');
    fireEvent.change(screen.getByLabelText('Invite code'), { target: { value: elsewhere } });
    fireEvent.click(screen.getByRole('button', { name: 'Join' }));
    expect((await screen.findByRole('alert', {}, { timeout: 30_000 })).textContent).toMatch(/this invite code is for another identity/);
    expect((screen.getByLabelText('Invite code') as HTMLInputElement).value).toBe(elsewhere);
    expect(screen.getByTestId('where').textContent).toBe('/spaces');
  }, 60_000);
});
