import 'fake-indexeddb/auto';
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import {
  createNodeQueryClient,
  IdentityProvider,
  KorvalentRpc,
  NODE_UNREACHABLE_TEXT,
  NodeIdentityProvider,
  saveStoredIdentity,
  setNodeProbe,
  type RpcContextValue,
} from 'korvalent-frontend';
import { cookieCall, initWasmForNode, keyOfSeed, startQn, TestRpcProvider } from 'korvalent-frontend/testing';
import { useState, type ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { WikiRoutes } from '../App';
import { encodeRevisionBody } from '../lib/content';
import { resetAskedSpaces } from '../lib/namespaces';
import { NEED_SPONSOR_COMMENT } from './DiscussPage';
import { NO_IDENTITY, SAVED_EDIT, SAVED_NEW } from './EditorPage';
import { NOT_A_NAMESPACE } from '../lib/spaces';
import { KEPT_ALIVE, NEED_SPONSOR } from './WikiPageView';
import { render } from '../testing/render';

let where = '';
function Probe(): null {
  const location = useLocation();
  where = location.pathname;
  return null;
}

/** Whether the node answers, as the connection reports it to the views; set by `Reachability`. */
let setReachable: (reachable: boolean) => void = () => {};
function Reachability({ context, children }: { context: RpcContextValue; children: ReactNode }): ReactNode {
  const [reachable, set] = useState(context.nodeReachable ?? null);
  setReachable = set;
  return <TestRpcProvider value={{ ...context, nodeReachable: reachable }}>{children}</TestRpcProvider>;
}

function renderAt(context: RpcContextValue, path: string): void {
  render(
    <QueryClientProvider client={createNodeQueryClient()}>
      <Reachability context={context}>
        <IdentityProvider>
          <NodeIdentityProvider>
            <MemoryRouter initialEntries={[path]} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
              <Probe />
              <WikiRoutes />
            </MemoryRouter>
          </NodeIdentityProvider>
        </IdentityProvider>
      </Reachability>
    </QueryClientProvider>,
  );
}

afterEach(() => {
  cleanup();
  resetAskedSpaces();
  localStorage.clear();
  sessionStorage.clear();
  vi.restoreAllMocks();
});

const NOW = Math.floor(Date.now() / 1000);
const GUIDE = [
  '# Start',
  '',
  'See [[Target page|the target]], [[Other:Elsewhere]] and [[Nowhere Land]]; also [far](//example.com/x).',
  '',
  '# Middle',
  '',
  '# End & <i>more</i>',
].join('\n');

async function wikiNode(extraArgs: string[] = []) {
  const qn = await startQn({
    extraArgs,
    fixture: {
      spaces: [{ name: '@wiki:Guides' }, { name: '@wiki:Other' }, { name: 'General' }],
      posts: [
        { ref: 'guide', space: '@wiki:Guides', author: 'node', title: 'Guide', body: GUIDE, created_at: NOW - 600 },
        { ref: 'target', space: '@wiki:Guides', author: 'node', title: 'Target page', body: 'Here', created_at: NOW - 500 },
        { ref: 'else', space: '@wiki:Other', author: 'node', title: 'Elsewhere', body: 'There', created_at: NOW - 400 },
        { ref: 'forum', space: 'General', author: 'node', title: 'Target practice', body: 'A forum thread about Target shooting', created_at: NOW - 300 },
      ],
    },
  });
  const context: RpcContextValue = { rpc: new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }), connected: true, authReady: true };
  const list = await cookieCall<{ spaces: { space_id: string; name?: string }[] }>(qn, 'list_spaces', { limit: 100, offset: 0 });
  const ns: Record<string, string> = {};
  for (const s of list.spaces) if (s.name) ns[s.name] = s.space_id;
  const page = await cookieCall<{ items: { content_id: string; title: string }[] }>(qn, 'list_space_posts', { space_id: ns.Guides, limit: 50, offset: 0 });
  const ids: Record<string, string> = {};
  for (const item of page.items) ids[item.title] = item.content_id;
  return { qn, context, ns, ids };
}

/** A stand-in started before the tests of the block that calls this, and stopped after them. */
function wikiNodeForBlock(extraArgs: string[] = []): Awaited<ReturnType<typeof wikiNode>> {
  const node = {} as Awaited<ReturnType<typeof wikiNode>>;
  beforeAll(async () => {
    Object.assign(node, await wikiNode(extraArgs));
  }, 120_000);
  afterAll(async () => {
    await node.qn?.stop();
  });
  return node;
}

const SEED = '42'.repeat(32);
async function storeBrowserIdentity(): Promise<string> {
  const wasm = await initWasmForNode();
  const { publicKey, address } = keyOfSeed(wasm, SEED);
  await saveStoredIdentity({ address, publicKey, seed: SEED, createdAt: NOW });
  return publicKey;
}

describe('the page view', () => {
  const node = wikiNodeForBlock();

  it('links resolve within the namespace, contents are text, and only plain clicks on wiki links stay in the app', async () => {
    const path = `/ns/${node.ns.Guides}/page/${node.ids.Guide}`;
    renderAt(node.context, path);
    await waitFor(() => expect(document.querySelector('a.wiki-link:not(.wiki-link-missing)')).toBeTruthy(), { timeout: 20_000 });
    const toc = document.querySelector('.wiki-toc') as HTMLElement;
    expect([...toc.querySelectorAll('a')].map((a) => a.textContent)).toEqual(['Start', 'Middle', 'End & <i>more</i>']);
    expect(toc.querySelector('i')).toBeNull();
    const target = screen.getByRole('link', { name: 'the target' });
    expect(target.getAttribute('href')).toBe(`/ns/${node.ns.Guides}/page/${node.ids['Target page']}`);
    // Another namespace's page is not this namespace's: the resolver route, missing.
    const other = screen.getByRole('link', { name: 'Other:Elsewhere' });
    expect([other.getAttribute('href'), other.className]).toEqual(['/wiki/elsewhere', 'wiki-link wiki-link-missing']);

    fireEvent.click(screen.getByRole('link', { name: 'far' }));
    expect(where).toBe(path);
    fireEvent.click(target, { ctrlKey: true });
    expect(where).toBe(path);
    fireEvent.click(target);
    await waitFor(() => expect(where).toBe(`/ns/${node.ns.Guides}/page/${node.ids['Target page']}`));
  });

  it('a page with one top heading has no contents; a missing page offers to create it', async () => {
    renderAt(node.context, `/ns/${node.ns.Guides}/page/${node.ids['Target page']}`);
    await waitFor(() => expect(document.querySelector('.wiki-content')?.textContent).toBe('Here'), { timeout: 20_000 });
    expect(document.querySelector('.wiki-toc')).toBeNull();
    expect(screen.getByRole('link', { name: 'Read' }).getAttribute('aria-current')).toBe('page');
    cleanup();
    renderAt(node.context, `/ns/${node.ns.Guides}/page/sha256:${'0'.repeat(64)}`);
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Page not found' })).toBeTruthy(), { timeout: 20_000 });
    expect(screen.getByRole('link', { name: 'Create this page' }).getAttribute('href')).toBe(`/ns/${node.ns.Guides}/new`);
  });

  it('search lists wiki pages only, opens them by their full id, and resets a filter it no longer offers', async () => {
    renderAt(node.context, '/search?q=Elsewhere');
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'Namespace' })).toBeTruthy(), { timeout: 20_000 });
    const titles = () => [...document.querySelectorAll('.wiki-search-title')].map((a) => [a.textContent, a.getAttribute('href')]);
    const elsewhere = titles().find((t) => t[0] === 'Elsewhere');
    expect(elsewhere?.[1]).toMatch(new RegExp(`^/ns/${node.ns.Other}/page/sha256:`));
    for (const [, href] of titles()) expect(href).toMatch(/\/page\/sha256:[0-9a-f]{64}$/);
    fireEvent.change(screen.getByRole('combobox', { name: 'Namespace' }), { target: { value: node.ns.Other } });
    expect(titles().map((t) => t[0])).toEqual(['Elsewhere']);
    const field = screen.getByRole('searchbox', { name: 'Search query' });
    fireEvent.change(field, { target: { value: 'Target' } });
    fireEvent.submit(field);
    await waitFor(() => expect(titles().map((t) => t[0])).toContain('Target page'), { timeout: 20_000 });
    expect(screen.queryByRole('combobox', { name: 'Namespace' })).toBeNull();
    expect(titles().map((t) => t[0])).not.toContain('Target practice');
  });

  it('the link route opens the page of that slug, or says it is not written yet and offers to write it', async () => {
    renderAt(node.context, '/wiki/target-page');
    await waitFor(() => expect(where).toBe(`/ns/${node.ns.Guides}/page/${node.ids['Target page']}`), { timeout: 20_000 });
    cleanup();
    // Followed from a page, the new page goes where that page is, titled as the link writes it.
    renderAt(node.context, `/ns/${node.ns.Guides}/page/${node.ids.Guide}`);
    await waitFor(() => expect(screen.getByRole('link', { name: 'Nowhere Land' })).toBeTruthy(), { timeout: 20_000 });
    fireEvent.click(screen.getByRole('link', { name: 'Nowhere Land' }));
    expect(await screen.findByRole('heading', { name: 'No page called “nowhere-land” yet' }, { timeout: 20_000 })).toBeTruthy();
    const create = screen.getByRole('link', { name: 'Create “Nowhere Land” in Guides' });
    expect(create.getAttribute('href')).toBe(`/ns/${node.ns.Guides}/new?title=Nowhere+Land`);
    fireEvent.click(create);
    expect(((await screen.findByRole('textbox', { name: 'Title' })) as HTMLInputElement).value).toBe('Nowhere Land');
  });

  it('keep-alive checks sponsorship before mining: an unsponsored identity sends nothing', async () => {
    await storeBrowserIdentity();
    const calls = vi.spyOn(node.context.rpc!, 'call');
    renderAt(node.context, `/ns/${node.ns.Guides}/page/${node.ids.Guide}`);
    const button = await screen.findByRole('button', { name: '♥ Keep alive' }, { timeout: 20_000 });
    await waitFor(() => expect(calls.mock.calls.some((c) => c[0] === 'get_sponsorship_info')).toBe(true), { timeout: 20_000 });
    const check = calls.mock.results[calls.mock.calls.findIndex((c) => c[0] === 'get_sponsorship_info')].value as Promise<unknown>;
    await act(async () => {
      await check.catch(() => {});
    });
    fireEvent.click(button);
    expect(screen.getByRole('status').textContent).toBe(NEED_SPONSOR);
    expect(calls.mock.calls.some((c) => c[0] === 'submit_engagement')).toBe(false);
    calls.mockRestore();
  });
});

describe('keep-alive with a sponsored identity', () => {
  const node = wikiNodeForBlock(['--auto-sponsor']);

  afterEach(() => vi.restoreAllMocks());

  it('engages as the identity the user chose, not as the node', async () => {
    const publicKey = await storeBrowserIdentity();
    const calls = vi.spyOn(node.context.rpc!, 'call');
    renderAt(node.context, `/ns/${node.ns.Guides}/page/${node.ids.Guide}`);
    const button = await screen.findByRole('button', { name: '♥ Keep alive' }, { timeout: 20_000 });
    await waitFor(() => expect(document.querySelector('.wiki-content')).toBeTruthy());
    fireEvent.click(button);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(KEPT_ALIVE), { timeout: 90_000 });
    const sent = calls.mock.calls.filter((c) => c[0] === 'submit_engagement').map((c) => c[1] as { author_id: string; emoji: number });
    expect(sent.map((p) => [p.author_id, p.emoji])).toEqual([[publicKey, 1]]);
    expect(calls.mock.calls.some((c) => c[0] === 'sign_message')).toBe(false);
    const page = await cookieCall<{ engagement_count: number }>(node.qn, 'get_content', { content_id: node.ids.Guide });
    expect(page.engagement_count).toBe(1);
  }, 120_000);

  it('the editor creates a page, then saves a revision of it; a cancelled mining keeps the text', async () => {
    await storeBrowserIdentity();
    renderAt(node.context, `/ns/${node.ns.Guides}/new`);
    const create = (await screen.findByRole('button', { name: 'Create Page' })) as HTMLButtonElement;
    fireEvent.change(screen.getByRole('textbox', { name: 'Title' }), { target: { value: '  Fresh page ' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Content' }), { target: { value: '\n\nSee [[Guide]]\n\n' } });
    expect(document.querySelector('.wiki-editor-preview a.wiki-link-missing')?.getAttribute('href')).toBe('/wiki/guide');
    await waitFor(() => expect(create.disabled).toBe(false), { timeout: 20_000 });
    fireEvent.click(create);
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await screen.findByText('Mining cancelled.', undefined, { timeout: 20_000 });
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect((screen.getByRole('textbox', { name: 'Content' }) as HTMLTextAreaElement).value).toBe('\n\nSee [[Guide]]\n\n');
    fireEvent.click(screen.getByRole('button', { name: 'Create Page' }));
    await waitFor(() => expect(where).toMatch(/\/page\/sha256:[0-9a-f]{64}$/), { timeout: 90_000 });
    await waitFor(() => expect(document.querySelector('.wiki-content')?.textContent).toBe('See Guide'), { timeout: 20_000 });
    expect(await screen.findByText(SAVED_NEW, undefined, { timeout: 20_000 })).toBeTruthy();
    const pageRoute = where;
    fireEvent.click(screen.getByRole('link', { name: 'Edit' }));
    const area = (await screen.findByRole('textbox', { name: 'Content' }, { timeout: 20_000 })) as HTMLTextAreaElement;
    await waitFor(() => expect(area.value).toBe('See [[Guide]]'), { timeout: 20_000 });
    fireEvent.change(area, { target: { value: 'Second text' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Edit summary:' }), { target: { value: 'Rewrite' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    await waitFor(() => expect(where).toBe(pageRoute), { timeout: 90_000 });
    await waitFor(() => expect(document.querySelector('.wiki-content')?.textContent).toBe('Second text'), { timeout: 20_000 });
    expect(await screen.findByText(SAVED_EDIT, undefined, { timeout: 20_000 })).toBeTruthy();
    // The revisions are a read of their own, answered after the page's.
    await waitFor(() => expect(document.body.textContent).toContain('1 revision'), { timeout: 20_000 });
  }, 240_000);
});

describe('the editor and what happens around it', () => {
  const node = wikiNodeForBlock(['--auto-sponsor']);

  it('keeps the typed text across links followed from the preview, and says so before saving over a newer revision', async () => {
    await storeBrowserIdentity();
    const rpc = node.context.rpc!;
    const call = rpc.call.bind(rpc);
    const pageId = node.ids['Target page']!;
    // Another identity's revision, saved while this editor is open.
    let theirs: Record<string, unknown> | null = null;
    vi.spyOn(rpc, 'call').mockImplementation((async (method: string, params: never) => {
      const answer = await call(method as 'get_replies', params);
      if (method !== 'get_replies' || !theirs) return answer;
      const replies = (answer as { replies: unknown[]; total_count: number });
      return { ...replies, replies: [theirs, ...replies.replies], total_count: replies.total_count + 1 };
    }) as typeof rpc.call);
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    const editRoute = `/ns/${node.ns.Guides}/page/${pageId}/edit`;
    renderAt(node.context, editRoute);
    const area = (await screen.findByRole('textbox', { name: 'Content' }, { timeout: 20_000 })) as HTMLTextAreaElement;
    await waitFor(() => expect(area.value).toBe('Here'), { timeout: 20_000 });
    fireEvent.change(area, { target: { value: 'My text, see [[Elsewhere]] and [the web](https://example.org/x).' } });
    // A web link opens outside; the editor stays, its text with it.
    fireEvent.click(document.querySelector('.wiki-editor-preview a[href="https://example.org/x"]')!);
    expect(opened).toHaveBeenCalledWith('https://example.org/x', '_blank', 'noopener,noreferrer');
    expect(where).toBe(editRoute);
    // A wiki link leaves the editor within the wiki; coming back finds the text.
    fireEvent.click(document.querySelector('.wiki-editor-preview a.wiki-link')!);
    await waitFor(() => expect(where).toBe('/wiki/elsewhere'));
    cleanup();
    renderAt(node.context, editRoute);
    const again = (await screen.findByRole('textbox', { name: 'Content' }, { timeout: 20_000 })) as HTMLTextAreaElement;
    expect(again.value).toBe('My text, see [[Elsewhere]] and [the web](https://example.org/x).');
    expect(screen.getByText(/Your unsaved changes were kept\./)).toBeTruthy();

    theirs = {
      content_id: `sha256:${'e'.repeat(64)}`,
      parent_id: pageId,
      author_id: 'c'.repeat(64),
      body: encodeRevisionBody('Their text', 'theirs'),
      created_at: Date.now(),
      last_engagement: Date.now(),
      depth: 0,
      child_count: 0,
    };
    const save = screen.getByRole('button', { name: 'Save Changes' }) as HTMLButtonElement;
    await waitFor(() => expect(save.disabled).toBe(false), { timeout: 20_000 });
    fireEvent.click(save);
    expect(await screen.findByText(/This page was changed while you were editing/, undefined, { timeout: 20_000 })).toBeTruthy();
    // Nothing was mined or sent, and the text stands.
    expect(screen.queryByText('Mining proof-of-work...')).toBeNull();
    expect((rpc.call as unknown as { mock: { calls: unknown[][] } }).mock.calls.some((c) => c[0] === 'submit_reply')).toBe(false);
    expect(again.value).toContain('My text');
    expect(screen.getByRole('button', { name: 'Save anyway' })).toBeTruthy();
  }, 120_000);
});

describe('one save per press, and only into wiki namespaces', () => {
  const node = wikiNodeForBlock(['--auto-sponsor']);
  const closedSpace = `04${'ab'.repeat(15)}`;

  it('a second press before the view redraws starts nothing, and Cancel during the re-read sends nothing', async () => {
    await storeBrowserIdentity();
    const calls = vi.spyOn(node.context.rpc!, 'call');
    renderAt(node.context, `/ns/${node.ns.Guides}/page/${node.ids['Target page']}/edit`);
    const area = (await screen.findByRole('textbox', { name: 'Content' }, { timeout: 20_000 })) as HTMLTextAreaElement;
    await waitFor(() => expect(area.value).toBe('Here'), { timeout: 20_000 });
    fireEvent.change(area, { target: { value: 'Mine' } });
    const save = screen.getByRole('button', { name: 'Save Changes' }) as HTMLButtonElement;
    await waitFor(() => expect(save.disabled).toBe(false), { timeout: 20_000 });
    const rereads = () => calls.mock.calls.filter((c) => c[0] === 'get_replies').length;
    const before = rereads();
    act(() => {
      save.click();
      save.click();
    });
    expect(rereads()).toBe(before + 1);
    expect(screen.queryByRole('button', { name: 'Save Changes' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    const reread = calls.mock.results.at(-1)!.value as Promise<unknown>;
    await act(async () => {
      await reread.catch(() => {});
    });
    expect(screen.getByText('Mining cancelled.')).toBeTruthy();
    expect(screen.queryByText('Mining proof-of-work...')).toBeNull();
    expect(calls.mock.calls.some((c) => c[0] === 'submit_reply')).toBe(false);
    expect(area.value).toBe('Mine');
  }, 60_000);

  it.each([
    ['the editor', `/ns/${closedSpace}/new`, 'Create Page'],
    ['the discussion', `/ns/${closedSpace}/page/sha256:${'7'.repeat(64)}/discuss`, 'Post Comment'],
  ])('%s on a private space’s id refuses before mining and sends nothing', async (_name, route, press) => {
    await storeBrowserIdentity();
    const calls = vi.spyOn(node.context.rpc!, 'call');
    renderAt(node.context, route);
    const field = press === 'Create Page' ? 'Content' : 'Comment';
    const area = (await screen.findByRole('textbox', { name: field }, { timeout: 20_000 })) as HTMLTextAreaElement;
    if (press === 'Create Page') fireEvent.change(screen.getByRole('textbox', { name: 'Title' }), { target: { value: 'Secret' } });
    await waitFor(() => expect(area.disabled).toBe(false), { timeout: 20_000 });
    fireEvent.change(area, { target: { value: 'Plain words' } });
    const button = screen.getByRole('button', { name: press }) as HTMLButtonElement;
    await waitFor(() => expect(button.disabled).toBe(false), { timeout: 20_000 });
    fireEvent.click(button);
    expect(await screen.findByText(NOT_A_NAMESPACE)).toBeTruthy();
    expect(screen.queryByText(/Mining proof-of-work/)).toBeNull();
    expect(calls.mock.calls.some((c) => c[0] === 'submit_post' || c[0] === 'submit_reply')).toBe(false);
    expect(area.value).toBe('Plain words');
  }, 60_000);

  it('text typed while the page cannot be read is kept, and a late read neither replaces it nor calls it overtaken', async () => {
    await storeBrowserIdentity();
    const rpc = node.context.rpc!;
    const call = rpc.call.bind(rpc);
    let readable = false;
    vi.spyOn(rpc, 'call').mockImplementation((async (method: string, params: never) => {
      if (method === 'get_content' && !readable) throw new Error('The node could not find it');
      return call(method as 'get_content', params);
    }) as typeof rpc.call);
    const route = `/ns/${node.ns.Guides}/page/${node.ids['Target page']}/edit`;
    renderAt(node.context, route);
    expect((await screen.findByRole('alert', undefined, { timeout: 20_000 })).textContent).toContain('This page could not be read');
    fireEvent.change(screen.getByRole('textbox', { name: 'Content' }), { target: { value: 'Typed meanwhile' } });
    cleanup();
    renderAt(node.context, route);
    const area = (await screen.findByRole('textbox', { name: 'Content' }, { timeout: 20_000 })) as HTMLTextAreaElement;
    expect(area.value).toBe('Typed meanwhile');
    readable = true;
    fireEvent.click(await screen.findByRole('button', { name: 'Retry' }, { timeout: 20_000 }));
    await screen.findByRole('heading', { name: 'Editing: Target page' }, { timeout: 20_000 });
    expect(area.value).toBe('Typed meanwhile');
    expect(screen.getByText(/Your unsaved changes were kept\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Discard them' }));
    expect(area.value).toBe('Here');
  }, 60_000);

  it('a save refused for want of a node: the notice goes once the node answers, and Try again saves', async () => {
    await storeBrowserIdentity();
    const pageRoute = `/ns/${node.ns.Guides}/page/${node.ids['Target page']}`;
    const down = (isDown: boolean) => {
      setNodeProbe(isDown ? async () => false : null);
      act(() => setReachable(!isDown));
    };
    try {
      renderAt({ ...node.context, nodeReachable: true }, `${pageRoute}/edit`);
      const area = (await screen.findByRole('textbox', { name: 'Content' }, { timeout: 20_000 })) as HTMLTextAreaElement;
      await waitFor(() => expect(area.value).toBe('Here'), { timeout: 20_000 });
      fireEvent.change(area, { target: { value: 'Written offline' } });
      const press = async (name: string) => {
        const button = (await screen.findByRole('button', { name }, { timeout: 20_000 })) as HTMLButtonElement;
        await waitFor(() => expect(button.disabled).toBe(false), { timeout: 20_000 });
        fireEvent.click(button);
      };
      down(true);
      await press('Save Changes');
      expect(await screen.findByText(NODE_UNREACHABLE_TEXT, undefined, { timeout: 20_000 })).toBeTruthy();
      down(false);
      await waitFor(() => expect(screen.queryByText(NODE_UNREACHABLE_TEXT)).toBeNull());
      expect(area.value).toBe('Written offline');
      down(true);
      await press('Save Changes');
      await screen.findByText(NODE_UNREACHABLE_TEXT, undefined, { timeout: 20_000 });
      // The node answers again before the view hears of it: Try again saves.
      setNodeProbe(null);
      await press('Try again');
      await waitFor(() => expect(where).toBe(pageRoute), { timeout: 90_000 });
    } finally {
      setNodeProbe(null);
    }
  }, 180_000);

  it('discarding a new page’s kept draft discards its title too', async () => {
    renderAt(node.context, `/ns/${node.ns.Guides}/new`);
    fireEvent.change(await screen.findByRole('textbox', { name: 'Title' }), { target: { value: 'Half a title' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Content' }), { target: { value: 'Half a text' } });
    cleanup();
    renderAt(node.context, `/ns/${node.ns.Guides}/new`);
    fireEvent.click(await screen.findByRole('button', { name: 'Discard them' }));
    expect((screen.getByRole('textbox', { name: 'Title' }) as HTMLInputElement).value).toBe('');
    expect((screen.getByRole('textbox', { name: 'Content' }) as HTMLTextAreaElement).value).toBe('');
  });
});

describe('the editor without an identity', () => {
  it('says where an identity comes from, since the wiki has no identity page', async () => {
    renderAt({ rpc: null, connected: false }, '/ns/sp1x/new');
    expect(await screen.findByText(NO_IDENTITY)).toBeTruthy();
    expect(NO_IDENTITY).not.toMatch(/Identity page/);
    expect((screen.getByRole('button', { name: 'Create Page' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('discussion', () => {
  const node = wikiNodeForBlock();

  it('an unsponsored identity is told before any mining, and the typed comment stays', async () => {
    await storeBrowserIdentity();
    const calls = vi.spyOn(node.context.rpc!, 'call');
    renderAt(node.context, `/ns/${node.ns.Guides}/page/${node.ids.Guide}/discuss`);
    await screen.findByText('No discussion yet', undefined, { timeout: 20_000 });
    await waitFor(() => expect(calls.mock.calls.some((c) => c[0] === 'get_sponsorship_info')).toBe(true), { timeout: 20_000 });
    const check = calls.mock.results[calls.mock.calls.findIndex((c) => c[0] === 'get_sponsorship_info')].value as Promise<unknown>;
    await act(async () => {
      await check.catch(() => {});
    });
    const area = screen.getByRole('textbox', { name: 'Comment' }) as HTMLTextAreaElement;
    await waitFor(() => expect(area.disabled).toBe(false), { timeout: 20_000 });
    fireEvent.change(area, { target: { value: '  Hello there  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Post Comment' }));
    expect(screen.getByRole('alert').textContent).toBe(NEED_SPONSOR_COMMENT);
    expect(screen.queryByText(/Mining proof-of-work/)).toBeNull();
    expect(area.value).toBe('  Hello there  ');
    calls.mockRestore();
  });
});

describe('a discussion on a sponsored node', () => {
  const node = wikiNodeForBlock(['--auto-sponsor']);

  it('cancel keeps the typed comment; a posted comment and its answer show as a thread', async () => {
    await storeBrowserIdentity();
    renderAt(node.context, `/ns/${node.ns.Guides}/page/${node.ids.Guide}/discuss`);
    await screen.findByText('No discussion yet', undefined, { timeout: 20_000 });
    const area = screen.getByRole('textbox', { name: 'Comment' }) as HTMLTextAreaElement;
    await waitFor(() => expect(area.disabled).toBe(false), { timeout: 20_000 });
    fireEvent.change(area, { target: { value: '\n\nFirst thought' } });
    fireEvent.click(screen.getByRole('button', { name: 'Post Comment' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    expect(area.value).toBe('\n\nFirst thought');
    fireEvent.click(screen.getByRole('button', { name: 'Post Comment' }));
    await screen.findByText('Comment posted successfully.', undefined, { timeout: 90_000 });
    await waitFor(() => expect(document.querySelectorAll('.wiki-comment')).toHaveLength(1), { timeout: 20_000 });
    expect(screen.getByText('1 comment on this page')).toBeTruthy();
    expect(document.querySelector('.wiki-comment .wiki-content')?.innerHTML).toBe('<p>First thought</p>');
    fireEvent.click(screen.getByRole('button', { name: 'Reply' }));
    expect(screen.getByRole('heading', { name: 'Reply to comment' })).toBeTruthy();
    fireEvent.change(area, { target: { value: 'An answer' } });
    fireEvent.click(screen.getByRole('button', { name: 'Post Comment' }));
    await waitFor(() => expect(document.querySelectorAll('.wiki-comments-nested .wiki-comment')).toHaveLength(1), { timeout: 90_000 });
    await waitFor(() => expect(screen.getByText(/comments? on this page/).textContent).toBe('2 comments on this page'), { timeout: 20_000 });
  }, 240_000);
});
