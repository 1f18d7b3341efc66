import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { KeyboardNavigationProvider, KorvalentRpc, useKeyboardNavigation, type RpcContextValue } from 'korvalent-frontend';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { MemoryRouter, Route, Routes, useLocation, useNavigate, type NavigateFunction } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { cookieCall, scripted, startQn, TestRpcProvider, type RunningNode } from 'korvalent-frontend/testing';
import { PREFERENCES_KEY, PreferencesProvider } from '../providers/PreferencesProvider';
import { CommunityView } from './CommunityView';
import { SpaceView } from './SpaceView';
import { render } from '../testing/render';

let context: RpcContextValue = { rpc: null, connected: false };

let where = '';
let go: NavigateFunction | null = null;
let items: readonly string[] = [];
function Probe(): null {
  where = useLocation().pathname;
  go = useNavigate();
  items = useKeyboardNavigation().items;
  return null;
}

function renderAt(entries: string[]): void {
  render(
    <TestRpcProvider value={context}>
      <PreferencesProvider>
        <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
          <KeyboardNavigationProvider>
            <Probe />
            <Routes>
              <Route path="/spaces" element={<p>Space list</p>} />
              <Route path="/spaces/:spaceId" element={<SpaceView />} />
              <Route path="/spaces/:spaceId/community/:communityId" element={<CommunityView />} />
            </Routes>
          </KeyboardNavigationProvider>
        </MemoryRouter>
      </PreferencesProvider>
    </TestRpcProvider>,
  );
}

const rowTitles = () => [...document.querySelectorAll('.forum-thread-title-text')].map((e) => e.textContent);
const currentPage = () => document.querySelector('[aria-current="page"]')?.textContent;

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('a space on the stand-in node', () => {
  let qn: RunningNode;
  let spaceId = '';
  const ids: Record<string, string> = {};
  beforeAll(async () => {
    // Twelve threads, one a second, the newest last; page 1 holds 12 to 8.
    const posts = Array.from({ length: 12 }, (_, i) => ({
      ref: `t${i + 1}`,
      space: 'General',
      author: 'node',
      title: `Thread ${i + 1}`,
      body: `Body of thread ${i + 1}`,
      created_at: 1_750_000_000 + i,
    }));
    const replies = [
      { parent: 't9', body: 'a' },
      { parent: 't9', body: 'b' },
      { parent: 't11', body: 'c' },
      { parent: 't8', body: 'd' },
      { parent: 't2', body: 'e' },
    ].map((reply, i) => ({ ...reply, ref: `r${i}`, author: 'node', created_at: 1_750_000_100 + i }));
    const dir = mkdtempSync(path.join(tmpdir(), 'forum-spaceview-'));
    const fixture = path.join(dir, 'fixture.json');
    const profiles = [{ user: 'node', display_name: 'Ada Lovelace' }];
    writeFileSync(fixture, JSON.stringify({ spaces: [{ name: 'General' }], posts, replies, profiles }));
    qn = await startQn({ extraArgs: ['--seed-fixture', fixture] });
    const list = await cookieCall<{ spaces: { space_id: string; name?: string }[] }>(qn, 'list_spaces', { limit: 100, offset: 0 });
    spaceId = list.spaces.find((space) => space.name === 'General')!.space_id;
    const page = await cookieCall<{ items: { content_id: string; title: string }[] }>(qn, 'list_space_posts', {
      space_id: spaceId,
      limit: 50,
      offset: 0,
    });
    for (const item of page.items) ids[item.title] = item.content_id;
  }, 60_000);
  afterAll(async () => {
    await qn?.stop();
  });

  it('pages through the space, and sorting on page 3 returns to page 1 sorted with ties kept', async () => {
    localStorage.setItem(PREFERENCES_KEY, JSON.stringify({ threadsPerPage: 5 }));
    context = { rpc: new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }), connected: true, authReady: true };
    renderAt([`/spaces/${spaceId}`]);
    await waitFor(() => expect(rowTitles()).toHaveLength(5), { timeout: 20_000 });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('General');
    expect(document.body.textContent).toContain('12 posts in this space');
    expect(rowTitles()).toEqual(['Thread 12', 'Thread 11', 'Thread 10', 'Thread 9', 'Thread 8']);
    // Authors by the name of their profile, not a fragment of their key.
    const authors = [...document.querySelectorAll('.forum-thread-author')].map((e) => e.textContent);
    expect(authors).toEqual(Array(5).fill('by Ada Lovelace'));
    expect(screen.getByRole('button', { name: 'Page 3' })).toBeTruthy();
    expect(document.getElementById('new-thread-button')?.getAttribute('href')).toBe(`/spaces/${spaceId}/new`);

    fireEvent.click(screen.getByRole('button', { name: 'Page 3' }));
    await waitFor(() => expect(rowTitles()).toEqual(['Thread 2', 'Thread 1']), { timeout: 20_000 });
    expect(currentPage()).toBe('3');
    expect(document.body.textContent).toContain('2 threads');

    // A pointer's press leaves the focus where it was (a browser would move
    // it to the button, where Enter presses the button again).
    const sort = screen.getByRole('button', { name: 'Most Replies' });
    expect(fireEvent.mouseDown(sort)).toBe(false);
    fireEvent.click(sort);
    await waitFor(() => expect(currentPage()).toBe('1'), { timeout: 20_000 });
    await waitFor(() => expect(rowTitles()).toEqual(['Thread 9', 'Thread 11', 'Thread 8', 'Thread 12', 'Thread 10']), {
      timeout: 20_000,
    });
    expect(screen.getByRole('button', { name: 'Most Replies' }).getAttribute('aria-pressed')).toBe('true');
    expect(JSON.parse(localStorage.getItem(PREFERENCES_KEY)!).threadOrdering).toBe('replies');
    // The keyboard walks the rows in the order they are shown.
    expect(items).toEqual(['Thread 9', 'Thread 11', 'Thread 8', 'Thread 12', 'Thread 10'].map((t) => `/spaces/${spaceId}/thread/${ids[t]}`));
    const selected = () => document.querySelector('.forum-thread-selected .forum-thread-title-text')?.textContent;
    expect(selected()).toBe('Thread 9');
    act(() => {
      fireEvent.keyDown(window, { key: 'j' });
    });
    expect(selected()).toBe('Thread 11');
    act(() => {
      fireEvent.keyDown(document.activeElement ?? window, { key: 'Enter' });
    });
    expect(where).toBe(`/spaces/${spaceId}/thread/${ids['Thread 11']}`);
  }, 60_000);
});

const COMMUNITY = {
  community_id: 'c1',
  space_id: 'childsp',
  parent_space_id: 'parentsp',
  name: 'Rust',
  full_name: 'Programming / Rust',
  formed_at: 0,
  formation_height: 10,
  founding_member_count: 1,
  moved_threads: [] as string[],
};

describe('a node with lineage', () => {
  it("opens a community's own space id as the community view of its parent, replacing the history entry", async () => {
    const { rpc } = scripted({
      list_spaces: () => ({ spaces: [] }),
      list_space_posts: () => ({ items: [], total: 0 }),
      get_space_lineage: ({ space_id }) =>
        space_id === 'childsp'
          ? { space_id, name: 'Rust', parent: { space_id: 'parentsp', name: 'Programming' }, community: COMMUNITY, children: [] }
          : { space_id, name: 'Programming', parent: null, community: null, children: [COMMUNITY] },
    });
    context = { rpc, connected: true, authReady: true };
    renderAt(['/spaces', '/spaces/childsp']);
    await waitFor(() => expect(where).toBe('/spaces/parentsp/community/c1'), { timeout: 10_000 });
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Programming / Rust'));
    // A community without moved threads says where its conversations are.
    expect(screen.getByText('No threads to show here yet.')).toBeTruthy();
    expect(document.body.textContent).toContain('1 founding member');
    const crumbs = screen.getByRole('navigation', { name: 'Space lineage' });
    // The parent leads the trail; the community follows by its own name, not the parent's again.
    expect(crumbs.textContent).toBe('Programming/Rust');
    act(() => go!(-1));
    expect(where).toBe('/spaces');
  });

  it("lists a community's moved threads, latest engagement first, linked through the parent space", async () => {
    const item = (id: string, title: string, lastEngagement: number) => ({
      content_id: id,
      content_type: 'Post',
      author_id: 'ab'.repeat(32),
      space_id: 'parentsp',
      parent_id: null,
      created_at: 1_700_000_000_000,
      last_engagement: lastEngagement,
      title,
      body: `${title}\n\nbody`,
      engagement_count: 0,
      reply_count: 1,
    });
    const threads: Record<string, unknown> = {
      'sha256:aa': item('sha256:aa', 'Older talk', 1_700_000_100_000),
      'sha256:bb': item('sha256:bb', 'Newer talk', 1_700_000_900_000),
    };
    const { rpc } = scripted({
      get_space_lineage: ({ space_id }) => ({
        space_id,
        name: 'Programming',
        parent: null,
        community: null,
        children: [
          {
            ...COMMUNITY,
            formed_at: Math.floor(Date.now() / 1000) - 7200,
            thread_count: 2,
            founding_member_count: 4,
            // One the node cannot read is left out.
            moved_threads: ['sha256:aa', 'sha256:bb', 'sha256:gone'],
          },
        ],
      }),
      get_content: ({ content_id }) => {
        const found = threads[content_id as string];
        if (!found) throw new Error('RPC Error -32003: Content not found');
        return found;
      },
    });
    context = { rpc, connected: true, authReady: true };
    renderAt(['/spaces/parentsp/community/c1']);
    await waitFor(() => expect(rowTitles()).toEqual(['Newer talk', 'Older talk']));
    expect(document.querySelector('.forum-thread-title')!.getAttribute('href')).toBe('/spaces/parentsp/thread/sha256:bb');
    expect(document.body.textContent).toContain('Formed 2h ago · 4 founding members · 2 threads');
    expect(screen.getByText('Grew out of').querySelector('a')!.textContent).toBe('Programming');
    expect(document.querySelector('.forum-moved-banner')).toBeNull();
    expect(items).toEqual(['/spaces/parentsp/thread/sha256:bb', '/spaces/parentsp/thread/sha256:aa']);
  });

  it('names an unknown community as not found and links the parent space', async () => {
    const { rpc } = scripted({
      get_space_lineage: ({ space_id }) => ({ space_id, name: 'Programming', parent: null, community: null, children: [] }),
    });
    context = { rpc, connected: true, authReady: true };
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderAt(['/spaces/parentsp/community/nope']);
    await waitFor(() => expect(screen.getByText('Community not found')).toBeTruthy());
    expect(screen.getByRole('link', { name: 'Open parent space' }).getAttribute('href')).toBe('/spaces/parentsp');
  });

  it('shows a failed read as the node gave it and reads again on Retry', async () => {
    let fail = true;
    const { rpc, calls } = scripted({
      list_spaces: () => ({ spaces: [] }),
      list_space_posts: () => {
        if (fail) throw new Error('RPC Error -32603: database is locked');
        return { items: [], total: 0 };
      },
    });
    context = { rpc, connected: true, authReady: true };
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderAt(['/spaces/abcdefabcdefabcdef']);
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Error Loading Space' })).toBeTruthy());
    expect(document.body.textContent).toContain('RPC Error -32603: database is locked');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.getByText('No threads in this space yet.')).toBeTruthy());
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Space abcdefabcdef...');
    expect(calls.filter(([m]) => m === 'list_space_posts')).toHaveLength(2);
  });
});
