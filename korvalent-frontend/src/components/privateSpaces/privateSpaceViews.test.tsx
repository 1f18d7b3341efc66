// @vitest-environment jsdom
// The private-space views with Testing Library over a scripted node (the
// stand-in does not answer these methods yet): texts, refusals before any
// call, what each mode sends and where it navigates.
import 'fake-indexeddb/auto';
import { ed25519 } from '@noble/curves/ed25519.js';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bytesToHex, readHexBytes } from '../../shared/encoding';
import { SpaceKeyStore } from '../../privateSpaces/spaceKeyStore';
import { spaceIdToBech32 } from '../../ids/spaceIds';
import type { SpaceActor } from '../../privateSpaces/privateSpaces';
import { CreatePrivateSpace } from './CreatePrivateSpace';
import { NODE_HELD_SEED_ERROR } from '../../hooks/clientIdentity';
import type { PrivateSpaceIdentity } from './identity';
import { getWasm } from '../../wasm/instance';
import { initWasmForNode } from '../../testing/wasm-node';
import { INVALID_RECIPIENT, InviteModal } from './InviteModal';
import { JoinPrivateSpace } from './JoinPrivateSpace';
import { unnamedSpaceLabel, inviteAge, PrivateSpaceList } from './PrivateSpaceList';
import { PrivateSpaceStyles } from './styles';
import type { ClientName } from '../../client/profile';
import { CLIENT_PROFILES } from '../../testing/clientProfiles';
import { TestClientProfile } from '../../testing/providers';

type Handler = (params: Record<string, unknown>) => unknown;
const node: { handlers: Record<string, Handler>; calls: { method: string; params: Record<string, unknown> }[] } = {
  handlers: {},
  calls: [],
};
const rpc = {
  call: async (method: string, params: Record<string, unknown> = {}) => {
    node.calls.push({ method, params });
    const handler = node.handlers[method];
    if (!handler) throw new Error(`no ${method}`);
    return handler(params);
  },
};
vi.mock('../../providers/RpcProvider', () => ({ useRpc: () => ({ rpc, connected: true, authReady: true }) }));

const seed = readHexBytes('42'.repeat(32), 32)!;
const ME: SpaceActor = { publicKey: bytesToHex(ed25519.getPublicKey(seed)), seed, sign: async (m) => ed25519.sign(m, seed) };
const OTHER = 'ab'.repeat(32);
const HEX = '04' + '77'.repeat(15);
const nodeId: PrivateSpaceIdentity = { mode: 'node', actor: { ...ME, seed: null }, loading: false };
const browserId: PrivateSpaceIdentity = { mode: 'browser', actor: ME, loading: false };
let keys: SpaceKeyStore;

function Where(): ReactNode {
  return <p data-testid="where">{useLocation().pathname}</p>;
}
function inRouter(client: ClientName, view: ReactNode, at = '/start'): void {
  render(
    <TestClientProfile profile={CLIENT_PROFILES[client]}>
      <MemoryRouter initialEntries={[at]}>
        <Routes>
          <Route path="*" element={<>{view}<Where /></>} />
        </Routes>
      </MemoryRouter>
    </TestClientProfile>,
  );
}
const where = () => screen.getByTestId('where').textContent;

beforeEach(async () => {
  node.handlers = {};
  node.calls = [];
  const aes = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  keys = new SpaceKeyStore(CLIENT_PROFILES.feed.spaceKeys!, { indexedDB: new IDBFactory(), keyProvider: async () => aes, logger: { error() {} } });
});
afterEach(cleanup);

describe('CreatePrivateSpace', () => {
  it('refuses a name of only spaces before any call', async () => {
    inRouter('forum', <CreatePrivateSpace identity={nodeId} />);
    fireEvent.change(screen.getByLabelText('Space Name'), { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Create Space' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(screen.getByRole('button', { name: 'Create Space' }).closest('form')!);
    expect((await screen.findByRole('alert')).textContent).toContain('Please enter a space name');
    expect(node.calls).toEqual([]);
  });

  it('feed, node mode: the node creates; the page announces and opens the hex route', async () => {
    node.handlers.create_private_space_managed = () => ({ space_id: spaceIdToBech32(HEX) });
    const notify = vi.fn();
    inRouter('feed', <CreatePrivateSpace identity={nodeId} notify={notify} />);
    fireEvent.change(screen.getByLabelText('Space Name'), { target: { value: ' Team ' } });
    fireEvent.change(screen.getByLabelText('Description (optional)'), { target: { value: ' about ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Space' }));
    await waitFor(() => expect(where()).toBe(`/space/${HEX}`));
    expect(node.calls[0]).toEqual({ method: 'create_private_space_managed', params: { name: 'Team', description: 'about' } });
    expect(notify).toHaveBeenCalledWith('Private space created!', 'success');
  });

  it("shows the node's own refusal unchanged, and refuses an unsponsored feed account first", async () => {
    node.handlers.create_private_space_managed = () => {
      throw new Error('identity has no sponsor');
    };
    inRouter('forum', <CreatePrivateSpace identity={nodeId} />);
    fireEvent.change(screen.getByLabelText('Space Name'), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Space' }));
    expect((await screen.findByRole('alert')).textContent).toContain('identity has no sponsor');
    cleanup();
    node.calls = [];
    inRouter('feed', <CreatePrivateSpace identity={nodeId} isSponsored={false} />);
    fireEvent.change(screen.getByLabelText('Space Name'), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Space' }));
    expect((await screen.findByRole('alert')).textContent).toContain('You need a sponsor before you can create a space.');
    expect(node.calls).toEqual([]);
  });

  it('browser mode: without identity a pointer to one; the forum stops at its seed text', async () => {
    inRouter('feed', <CreatePrivateSpace identity={{ mode: 'browser', actor: null, loading: false }} />);
    expect(screen.getByText('You need an identity to create private spaces.')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Create Identity' }).getAttribute('href')).toBe('/identity');
    cleanup();
    inRouter('forum', <CreatePrivateSpace identity={{ mode: 'browser', actor: { ...ME, seed: null }, loading: false }} />);
    fireEvent.change(screen.getByLabelText('Space Name'), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Space' }));
    expect((await screen.findByRole('alert')).textContent).toContain(NODE_HELD_SEED_ERROR);
    expect(node.calls).toEqual([]);
  });
});

describe('PrivateSpaceList', () => {
  it('ages of invitations', () => {
    const now = 10_000_000_000;
    expect(inviteAge(now - 59_000, now)).toBe('just now');
    expect(inviteAge(now - 61 * 60_000, now)).toBe('1h ago');
    expect(inviteAge(now - 5 * 60_000, now)).toBe('5m ago');
    expect(inviteAge(now - 49 * 3_600_000, now)).toBe('2d ago');
  });

  it('forum: invitations and spaces; unnamed spaces get labels of their own; accept refetches both lists', async () => {
    const other = '04' + '78'.repeat(15);
    let invites = [{ invite_hash: 'ih', space_id: HEX, inviter: OTHER, encrypted_space_key: '', created_at: Date.now() - 30_000, message: 'join us' }];
    node.handlers.get_my_invites = () => ({ invites });
    node.handlers.get_my_private_spaces = () => ({
      spaces: [HEX, other].map((id) => ({ space_id: id, space_id_bech32: spaceIdToBech32(id), role: 'member', joined_at: 1, member_count: 3, key_version: 0 })),
    });
    node.handlers.accept_invite = () => {
      invites = [];
      return { space_id: HEX };
    };
    inRouter('forum', <PrivateSpaceList identity={nodeId} keys={keys} />);
    expect(await screen.findByText('Invites (1)')).toBeTruthy();
    expect(screen.getByText(`${OTHER.slice(0, 8)}...`)).toBeTruthy();
    expect(screen.getByText('just now')).toBeTruthy();
    expect(screen.getByText('join us')).toBeTruthy();
    const labels = [unnamedSpaceLabel({ spaceId: HEX, spaceIdBech32: spaceIdToBech32(HEX)! }), unnamedSpaceLabel({ spaceId: other, spaceIdBech32: spaceIdToBech32(other)! })];
    expect(labels[0]).not.toBe(labels[1]);
    for (const label of labels) expect(await screen.findByText(label)).toBeTruthy();
    expect(screen.getByText(labels[0]).closest('a')!.getAttribute('href')).toBe(`/chat/${spaceIdToBech32(HEX)}`);
    fireEvent.click(screen.getByRole('button', { name: 'Accept' }));
    await waitFor(() => expect(screen.queryByText('Invites (1)')).toBeNull());
    const accept = node.calls.find((c) => c.method === 'accept_invite')!;
    expect(accept.params).toMatchObject({ invite_hash: 'ih', acceptor: ME.publicKey });
    expect(node.calls.filter((c) => c.method === 'get_my_private_spaces').length).toBeGreaterThanOrEqual(2);
  });

  it('forum: a space opened from elsewhere (created, joined) is read in once on its chat route', async () => {
    let listed: string[] = [];
    node.handlers.get_my_invites = () => ({ invites: [] });
    node.handlers.get_my_private_spaces = () => ({
      spaces: listed.map((id) => ({ space_id: id, space_id_bech32: spaceIdToBech32(id), role: 'admin', joined_at: 1, member_count: 1, key_version: 0 })),
    });
    const reads = () => node.calls.filter((c) => c.method === 'get_my_private_spaces').length;
    function Go(): ReactNode {
      const navigate = useNavigate();
      return (
        <>
          <button onClick={() => navigate(`/chat/${spaceIdToBech32(HEX)}`)}>made</button>
          <button onClick={() => navigate('/chat/' + '04' + '79'.repeat(15))}>stranger</button>
        </>
      );
    }
    inRouter('forum', <><PrivateSpaceList identity={nodeId} keys={keys} /><Go /></>);
    expect(await screen.findByText('No private spaces yet')).toBeTruthy();
    listed = [HEX];
    fireEvent.click(screen.getByRole('button', { name: 'made' }));
    const label = unnamedSpaceLabel({ spaceId: HEX, spaceIdBech32: spaceIdToBech32(HEX)! });
    expect(await screen.findByText(label)).toBeTruthy();
    expect(reads()).toBe(2);
    // A space the account is not in is asked for once, not on every render.
    fireEvent.click(screen.getByRole('button', { name: 'stranger' }));
    await waitFor(() => expect(reads()).toBe(3));
    await new Promise((r) => setTimeout(r, 50));
    expect(reads()).toBe(3);
  });

  it('forum without identity; feed browser mode lists the key store', async () => {
    inRouter('forum', <PrivateSpaceList identity={{ mode: 'node', actor: null, loading: false }} />);
    expect(screen.getByText('Create an identity to access private spaces')).toBeTruthy();
    cleanup();
    await keys.load();
    await keys.store(HEX, new Uint8Array(32), ME.publicKey, 0);
    const toggleFollow = vi.fn();
    inRouter('feed', <PrivateSpaceList identity={browserId} keys={keys} follows={{ isFollowing: () => false, toggleFollow }} />, `/space/${HEX}`);
    const link = await screen.findByRole('link', { name: new RegExp(`Space ${HEX.slice(0, 12)}\\.\\.\\.`) });
    expect(link.getAttribute('href')).toBe(`/space/${HEX}`);
    expect(link.getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: 'Follow' }));
    expect(toggleFollow).toHaveBeenCalledWith(HEX, `Space ${HEX.slice(0, 12)}...`);
    expect(node.calls).toEqual([]);
  });
});

describe('PrivateSpaceStyles', () => {
  it('keeps one sheet while the views re-render, mount and unmount', () => {
    const Views = ({ both }: { both: boolean }) => (
      <>
        {both && <PrivateSpaceStyles />}
        <PrivateSpaceStyles />
      </>
    );
    const sheets = () => [...document.querySelectorAll('#kv-private-space-styles')].map((e) => e.textContent?.length);
    const view = render(<Views both />);
    const first = sheets();
    view.rerender(<Views both />);
    const second = sheets();
    view.rerender(<Views both={false} />);
    expect([first, second, sheets()]).toEqual([[expect.any(Number)], first, first]);
    expect(document.getElementById('kv-private-space-styles')?.textContent).toContain('.kv-ps-card');
  });
});

describe('JoinPrivateSpace', () => {
  it('renders nothing in a standalone page; redeems the trimmed code in node mode', async () => {
    const { container } = render(
      <TestClientProfile profile={CLIENT_PROFILES.forum}>
        <MemoryRouter>
          <JoinPrivateSpace mode="browser" />
        </MemoryRouter>
      </TestClientProfile>,
    );
    expect(container.textContent).toBe('');
    cleanup();
    node.handlers.redeem_space_invite = () => ({ space_id: HEX, name: 'Team' });
    const notify = vi.fn();
    inRouter('feed', <JoinPrivateSpace mode="node" notify={notify} />);
    fireEvent.change(screen.getByLabelText('Invite code'), { target: { value: '  korvinv1:abc  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Join' }));
    await waitFor(() => expect(where()).toBe(`/space/${HEX}`));
    expect(node.calls[0].params).toEqual({ blob: 'korvinv1:abc' });
    expect(notify).toHaveBeenCalledWith('Joined Team', 'success');
  });
});

describe('InviteModal', () => {
  const open = (props: Partial<Parameters<typeof InviteModal>[0]> = {}, client: ClientName = 'feed') =>
    inRouter(client, <InviteModal identity={browserId} isOpen onClose={() => {}} spaceId={HEX} keys={keys} {...props} />);

  const otherAddress = () => getWasm().encode_address(readHexBytes(OTHER, 32)!);
  it.each([
    ['not hex', () => 'zz'.repeat(32)],
    ['too short', () => 'ab'.repeat(31)],
    ['an address with a broken checksum', () => `${otherAddress().slice(0, -1)}${otherAddress().endsWith('q') ? 'p' : 'q'}`],
    ['an address of another kind', () => `qn1${otherAddress().slice(3)}`],
  ])('refuses a recipient %s before any call', async (_what, recipient) => {
    await initWasmForNode();
    open({ identity: nodeId });
    fireEvent.change(screen.getByLabelText('Recipient Address'), { target: { value: recipient() } });
    fireEvent.click(screen.getByRole('button', { name: 'Create invite code' }));
    expect((await screen.findByRole('alert')).textContent).toBe(INVALID_RECIPIENT);
    expect(node.calls).toEqual([]);
  });

  it('takes the vx1 address the app shows, decoded to the key, and words a refusal plainly', async () => {
    await initWasmForNode();
    node.handlers.create_space_invite_blob = () => {
      throw new Error('RPC Error -32602: Invalid params: invitee is a member of this space already');
    };
    open({ identity: nodeId, spaceId: spaceIdToBech32(HEX)!, spaceIdHex: HEX, spaceName: 'Team' }, 'forum');
    fireEvent.change(screen.getByLabelText('Recipient Address'), { target: { value: `  ${otherAddress()}  ` } });
    fireEvent.click(screen.getByRole('button', { name: 'Create invite code' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Invitee is a member of this space already');
    expect(node.calls[0].params).toEqual({ space_id: HEX, invitee: OTHER });
  });

  it('node mode: shows the minted code with where to paste it', async () => {
    node.handlers.create_space_invite_blob = () => ({ blob: 'korvinv1:code' });
    open({ identity: nodeId, spaceId: spaceIdToBech32(HEX)!, spaceIdHex: HEX, spaceName: 'Team' }, 'forum');
    expect(screen.getByRole('dialog', { name: 'Invite to Team' })).toBeTruthy();
    expect(screen.queryByLabelText('Message (optional)')).toBeNull();
    fireEvent.change(screen.getByLabelText('Recipient Address'), { target: { value: OTHER } });
    fireEvent.click(screen.getByRole('button', { name: 'Create invite code' }));
    expect(await screen.findByDisplayValue('korvinv1:code')).toBeTruthy();
    expect(screen.getByText(/Spaces → Join a private space/)).toBeTruthy();
    expect(node.calls[0].params).toEqual({ space_id: HEX, invitee: OTHER });
  });

  it('feed browser mode: a network invitation although the button reads "Create invite code"', async () => {
    await keys.load();
    await keys.store(HEX, new Uint8Array(32).fill(3), ME.publicKey, 0);
    node.handlers.invite_to_space = () => ({ invite_hash: 'ih' });
    const notify = vi.fn();
    open({ notify });
    fireEvent.change(screen.getByLabelText('Recipient Address'), { target: { value: OTHER } });
    fireEvent.change(screen.getByLabelText('Message (optional)'), { target: { value: 'hi' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create invite code' }));
    expect(await screen.findByText('Invite sent successfully!', {}, { timeout: 30_000 })).toBeTruthy();
    expect(node.calls[0]).toMatchObject({ method: 'invite_to_space', params: { space_id: HEX, invitee: OTHER, message: 'hi' } });
    expect(notify).toHaveBeenCalledWith('Invite sent successfully!', 'success');
  });

  it('browser mode without a stored key says so and sends nothing', async () => {
    open({}, 'chat');
    fireEvent.change(screen.getByLabelText('Recipient Address'), { target: { value: OTHER } });
    fireEvent.click(screen.getByRole('button', { name: 'Send Invite' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Channel key not found - you may not be a member of this channel');
    expect(node.calls).toEqual([]);
  });
});
