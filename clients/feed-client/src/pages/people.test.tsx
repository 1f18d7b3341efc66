// Reaching people from the feed in its shell: Discover lists the users the
// node knows, and a profile's "Message" hands over to the chat's conversation.
import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { DM_REFUSED, KorvalentRpc } from 'korvalent-frontend';
import { cookieCall, PlatformSocket, setEmbedded, startQn, type RunningNode } from 'korvalent-frontend/testing';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { embedInShell, renderFeedAsNode } from '../testing/nodeMode';

// The curve's base point: a valid key nobody here holds the seed of.
const DANA = '58' + '66'.repeat(31);
const GRACE = '3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29';
const LONG = { timeout: 20_000 };

let qn: RunningNode;
let rpc: KorvalentRpc;
let me: string;
let address: string;
const pageSocket = globalThis.WebSocket;

beforeAll(async () => {
  // The space list's event socket reaches the node as a browser's does.
  globalThis.WebSocket = PlatformSocket;
  qn = await startQn({
    fixture: {
      spaces: [{ name: 'Gardening' }],
      profiles: [
        { user: DANA, display_name: 'Dana', bio: 'Just joined' },
        { user: GRACE, display_name: 'Grace' },
      ],
      posts: [{ space: 'Gardening', author: GRACE, title: 'Tomatoes in pots', body: 'Water them every morning.' }],
      // Grace came in by the node's invite: the two talk already.
      dms: [{ requester: GRACE, recipient: 'node', status: 'accepted' }],
    },
  });
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  const info = await cookieCall<{ public_key: string; address: string }>(qn, 'get_identity_info', {});
  me = info.public_key;
  address = info.address;
  embedInShell(qn.endpoint, qn.authHeader, address);
}, 60_000);
afterAll(async () => {
  globalThis.WebSocket = pageSocket;
  setEmbedded(false);
  await qn?.stop();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

function renderAt(path: string) {
  return renderFeedAsNode(path, () => rpc, me, address);
}

/** What the feed posts to its shell page. */
function handOffs(): unknown[] {
  const posted: unknown[] = [];
  vi.spyOn(window, 'postMessage').mockImplementation(((message: unknown) => {
    posted.push(message);
  }) as typeof window.postMessage);
  return posted;
}

describe('people in the shell', () => {
  it('Discover → Users lists a named user who has written nothing yet', async () => {
    renderAt('/discover');
    fireEvent.click(await screen.findByRole('tab', { name: 'Users' }));
    const section = await screen.findByRole('region', { name: 'Users' }, LONG);
    const link = within(section).getByRole('link', { name: 'Dana' });
    expect(link.getAttribute('href')).toBe(`/profile/${DANA}`);
    expect(within(section).getByText('Just joined')).toBeTruthy();
    expect(screen.queryByText('No users to show')).toBeNull();
  }, 60_000);

  it("a profile's Message sets up the conversation and hands it to the chat", async () => {
    const posted = handOffs();
    renderAt(`/profile/${DANA}`);
    fireEvent.click(await screen.findByRole('button', { name: /Message Dana/ }, LONG));
    await vi.waitFor(() => expect(posted.filter((m) => (m as { client?: string }).client === 'chat')).toHaveLength(1), LONG);
    expect(posted.find((m) => (m as { client?: string }).client === 'chat')).toEqual({
      type: 'KORVALENT_NAVIGATE',
      client: 'chat',
      path: expect.stringMatching(/^\/channels\/@me\/[0-9a-f]{32}$/),
    });
    // Asked again while the request waits for Dana, the node refuses: in words, not its raw text.
    cleanup();
    renderAt(`/profile/${DANA}`);
    fireEvent.click(await screen.findByRole('button', { name: /Message Dana/ }, LONG));
    expect(await screen.findByText(DM_REFUSED, {}, LONG)).toBeTruthy();
    expect(screen.queryByText(/RPC Error|pending already/)).toBeNull();
    expect(posted.filter((m) => (m as { client?: string }).client === 'chat')).toHaveLength(1);
  }, 60_000);

  it("a profile's Message opens the conversation the two have, and words a refusal", async () => {
    const posted = handOffs();
    const { conversations } = await cookieCall<{ conversations: { other: string; space_id: string | null }[] }>(qn, 'list_dm_conversations', { user: me });
    const withGrace = conversations.find((c) => c.other === GRACE)!.space_id;
    renderAt(`/profile/${GRACE}`);
    fireEvent.click(await screen.findByRole('button', { name: /Message Grace/ }, LONG));
    await vi.waitFor(() => expect(posted).toContainEqual({ type: 'KORVALENT_NAVIGATE', client: 'chat', path: `/channels/@me/${withGrace}` }), LONG);
    expect(screen.queryByText(/RPC Error|exists already/)).toBeNull();

    // A key no space key can be sealed for: the node refuses, the button says so in words.
    cleanup();
    const nobody = '00'.repeat(32);
    renderAt(`/profile/${nobody}`);
    fireEvent.click(await screen.findByRole('button', { name: /^Message/ }, LONG));
    expect(await screen.findByText(DM_REFUSED, {}, LONG)).toBeTruthy();
    expect(screen.queryByText(/RPC Error|Invalid params/)).toBeNull();
  }, 60_000);

  it('counts one of a kind as one on the space and author cards', async () => {
    renderAt('/discover');
    const space = (await screen.findByRole('link', { name: 'Gardening' }, LONG)).closest('.kv-card') as HTMLElement;
    expect(within(space).getByText('1 post')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Users' }));
    const author = (await screen.findByRole('link', { name: 'Grace' }, LONG)).closest('.kv-card') as HTMLElement;
    expect(within(author).getByText('1 recent post')).toBeTruthy();
    expect(within(author).getByText('1 space')).toBeTruthy();
  }, 60_000);
});
