import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { KeyboardNavigationProvider, KorvalentRpc, type RpcContextValue } from 'korvalent-frontend';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { cookieCall, resetReads, TestNodeIdentityProvider, TestRpcProvider, TestSponsorshipProvider } from 'korvalent-frontend/testing';
import { CHAT_ALONE_TEXT } from '../components/ChatChannels';
import { SpaceTree } from '../components/SpaceTree';
import { isChatChannel } from '../lib/channels';
import { PreferencesProvider } from '../providers/PreferencesProvider';
import { render } from '../testing/render';
import { standInFor } from '../testing/standIn';
import { SearchResults } from './SearchResults';
import { SpaceView } from './SpaceView';
import { ThreadView } from './ThreadView';

const SOCIAL = `01${'ab'.repeat(15)}`;
const APP = `05${'ab'.repeat(15)}`;

describe('what tells a chat channel from a thread', () => {
  const table: [string, { spaceId: string; title: string; content: string; mediaRefs?: { mediaHash: string; mediaType: string; sizeBytes: number }[] }, boolean][] = [
    ['a name and an empty text, as the chat writes a channel', { spaceId: SOCIAL, title: 'general', content: 'general\n\n' }, true],
    // The node lists a post whose body it does not hold with its title and no body.
    ['a post whose body the node does not hold', { spaceId: SOCIAL, title: 'Seed swap notes', content: '' }, false],
    ['a thread with a text', { spaceId: SOCIAL, title: 'Tomatoes', content: 'Tomatoes\n\nThey split.' }, false],
    ['a title and images only', { spaceId: SOCIAL, title: 'Photos', content: 'Photos\n\n', mediaRefs: [{ mediaHash: 'ab', mediaType: 'image/png', sizeBytes: 1 }] }, false],
    ['a page of an app space', { spaceId: APP, title: 'Start', content: 'Start\n\n' }, false],
    ['no title', { spaceId: SOCIAL, title: '', content: '\n\n' }, false],
  ];
  it.each(table)('%s', (_name, post, channel) => {
    expect(isChatChannel(post)).toBe(channel);
  });
});

describe('a chat server and a forum space on the stand-in node', () => {
  const node = standInFor({
    fixture: {
      spaces: [{ name: 'Gardening' }, { name: 'Lounge' }],
      posts: [
        { ref: 'general', space: 'Lounge', author: 'node', title: 'general', created_at: 1_750_000_000 },
        { ref: 'random', space: 'Lounge', author: 'node', title: 'random', created_at: 1_750_000_001 },
        { ref: 'tomatoes', space: 'Gardening', author: 'node', title: 'Tomatoes split', body: 'After the rain they all split.', created_at: 1_750_000_002 },
        // Known to the node, its body still elsewhere.
        { ref: 'seeds', space: 'Gardening', author: 'node', title: 'Seed swap notes', body: 'Bring envelopes.', held: 'body', created_at: 1_750_000_003 },
      ],
      replies: [{ ref: 'message', parent: 'general', author: 'node', body: 'Anyone up for a board game tonight?', created_at: 1_750_000_010 }],
    },
  });
  const ids: Record<string, string> = {};
  const spaces: Record<string, string> = {};
  let context: RpcContextValue;
  beforeAll(async () => {
    for (const [, ref, id] of node.qn.output().matchAll(/qn: fixture (\S+) (\S+)/g)) ids[ref!] = id!;
    const list = await cookieCall<{ spaces: { space_id: string; name?: string }[] }>(node.qn, 'list_spaces', { limit: 100, offset: 0 });
    for (const s of list.spaces) if (s.name) spaces[s.name] = s.space_id;
  });
  beforeEach(() => {
    resetReads();
    context = { rpc: new KorvalentRpc({ endpoint: node.qn.endpoint, authHeader: node.qn.authHeader }), connected: true, authReady: true };
  });
  afterEach(() => {
    cleanup();
    localStorage.clear();
  });

  const show = (route: string) =>
    render(
      <TestRpcProvider value={context}>
        <TestNodeIdentityProvider publicKey={null}>
          <TestSponsorshipProvider value={{ isSponsored: true }}>
            <PreferencesProvider>
              <MemoryRouter initialEntries={[route]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
                <KeyboardNavigationProvider>
                  <SpaceTree />
                  <Routes>
                    <Route path="/spaces/:spaceId" element={<SpaceView />} />
                    <Route path="/spaces/:spaceId/thread/:threadId" element={<ThreadView />} />
                    <Route path="/spaces/:spaceId/thread/:threadId/reply/:replyId" element={<ThreadView />} />
                    <Route path="/search" element={<SearchResults />} />
                  </Routes>
                </KeyboardNavigationProvider>
              </MemoryRouter>
            </PreferencesProvider>
          </TestSponsorshipProvider>
        </TestNodeIdentityProvider>
      </TestRpcProvider>,
    );

  const sidebarEntry = (name: string) => within(screen.getByRole('list', { name: 'Public spaces' })).getByText(name).closest('a')!;

  it('lists the server with its channels to open in the chat, and counts no channel as a thread', async () => {
    show(`/spaces/${spaces.Lounge}`);
    const channels = await screen.findByRole('region', { name: 'Chat channels' }, { timeout: 20_000 });
    expect([...channels.querySelectorAll('.forum-chat-channel-name')].map((e) => e.textContent)).toEqual(['#random', '#general']);
    expect(within(channels).getAllByRole('button', { name: 'Open in Chat' })).toHaveLength(2);
    expect(screen.getByText('0 posts in this space')).toBeTruthy();
    expect(screen.getByText('No threads in this space yet.')).toBeTruthy();
    expect(document.querySelector('.forum-thread-title')).toBeNull();
    // The sidebar counts threads alone and marks the space as the chat's.
    await waitFor(() => expect(within(sidebarEntry('Lounge')).getByText('chat')).toBeTruthy());
    expect(within(sidebarEntry('Lounge')).getByLabelText('0 active posts')).toBeTruthy();
    expect(within(sidebarEntry('Gardening')).getByLabelText('2 active posts')).toBeTruthy();
    expect(within(sidebarEntry('Gardening')).queryByText('chat')).toBeNull();
    // Alone in a browser there is no shell to hand the channel to.
    fireEvent.click(within(channels).getAllByRole('button', { name: 'Open in Chat' })[0]!);
    expect(within(channels).getByRole('status').textContent).toBe(CHAT_ALONE_TEXT);
  });

  it('keeps a post whose body the node does not hold a thread of its space', async () => {
    show(`/spaces/${spaces.Gardening}`);
    await waitFor(() => expect([...document.querySelectorAll('.forum-thread-title-text')].map((e) => e.textContent)).toEqual(['Seed swap notes', 'Tomatoes split']), {
      timeout: 20_000,
    });
    expect(screen.getByText('2 posts in this space')).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Chat channels' })).toBeNull();
  });

  it('opens a channel reached by its id, and a message in it, as a channel of the chat', async () => {
    for (const route of [`/spaces/${spaces.Lounge}/thread/${ids.general}`, `/spaces/${spaces.Lounge}/thread/${ids.general}/reply/${ids.message}`]) {
      show(route);
      expect(await screen.findByRole('heading', { level: 1, name: '#general' }, { timeout: 20_000 })).toBeTruthy();
      expect(screen.getByText('Chat channel')).toBeTruthy();
      expect(screen.getByRole('button', { name: 'Open in Chat' })).toBeTruthy();
      expect(screen.queryByText(/No replies yet/)).toBeNull();
      cleanup();
    }
  });

  it('finds a chat message as a message of its channel, not as a reply of an empty thread', async () => {
    show('/search?q=board%20game');
    const results = await screen.findByRole('list', { name: 'Search results' }, { timeout: 20_000 });
    await waitFor(() => expect(within(results).getByText('Chat message')).toBeTruthy(), { timeout: 20_000 });
    const card = within(results).getByText('Chat message').closest('li')!;
    expect(card.querySelector('a')).toBeNull();
    expect(card.textContent).toContain('#general');
    expect(card.textContent).toContain('Lounge');
    expect(within(card).getByRole('button', { name: 'Open in Chat' })).toBeTruthy();
  });
});
