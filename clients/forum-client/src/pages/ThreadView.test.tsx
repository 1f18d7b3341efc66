import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  configureActionPowPool,
  decryptContent,
  encryptContent,
  encryptPost,
  getNodeQueryClient,
  KorvalentRpc,
  mineSerialized,
  resetBlocklistStores,
  type RpcContextValue,
  type SponsorshipContextValue,
  type ThreadState,
  type ToWorker,
  type WorkerLike,
} from 'korvalent-frontend';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import {
  nodeActor,
  type NodeActor,
  type RunningNode,
  startQn,
  TestNodeIdentityProvider,
  TestRpcProvider,
  TestSponsorshipProvider,
} from 'korvalent-frontend/testing';
import { setTestDifficulty } from '../testing/composerHarness';
import { ThreadView } from './ThreadView';
import { render } from '../testing/render';

// The page and the runtime's components below it read these through the
// runtime's test providers.
let rpcContext: RpcContextValue = { rpc: null, connected: false };
let signer: { publicKey: string; sign(m: Uint8Array): Promise<Uint8Array | null> } | null = null;
let sponsorship: Partial<SponsorshipContextValue> = { isSponsored: true };
// The page states come from the thread hook; a test may stand in for it.
let threadOverride: ThreadState | null = null;
vi.mock('../hooks/content', async (original) => {
  const actual = await original<typeof import('../hooks/content')>();
  return { ...actual, useThread: (id: string | null | undefined) => threadOverride ?? actual.useThread(id) };
});

const HEX = (d: string) => d.repeat(64);
const PASSPHRASE = 'correct horse battery';

function showThread(route: string) {
  return render(threadPage(route));
}

function threadPage(route: string) {
  const current = signer;
  return (
    <TestRpcProvider value={rpcContext}>
      <TestNodeIdentityProvider publicKey={current?.publicKey ?? null} sign={current ? (m) => current.sign(m) : undefined}>
        <TestSponsorshipProvider value={sponsorship}>
          <MemoryRouter initialEntries={[route]}>
            <Routes>
              <Route path="/spaces/:spaceId/thread/:threadId" element={<ThreadView />} />
              <Route path="/spaces/:spaceId/thread/:threadId/reply/:replyId" element={<ThreadView />} />
              <Route path="*" element={<p>elsewhere</p>} />
            </Routes>
          </MemoryRouter>
        </TestSponsorshipProvider>
      </TestNodeIdentityProvider>
    </TestRpcProvider>
  );
}

/** Records every method the page sends, then passes it to the node. */
function recording(rpc: KorvalentRpc): { rpc: KorvalentRpc; calls: string[] } {
  const calls: string[] = [];
  const call = rpc.call.bind(rpc) as (method: string, params?: Record<string, unknown>) => Promise<unknown>;
  const wrapped = Object.create(rpc) as KorvalentRpc;
  wrapped.call = ((method: string, params?: Record<string, unknown>) => {
    calls.push(method);
    return call(method, params);
  }) as KorvalentRpc['call'];
  return { rpc: wrapped, calls };
}

afterEach(() => {
  cleanup();
  localStorage.clear();
  resetBlocklistStores();
  threadOverride = null;
  sponsorship = { isSponsored: true };
  signer = null;
  setTestDifficulty(undefined);
  vi.restoreAllMocks();
});

describe('page states', () => {
  const state = (over: Partial<ThreadState>): ThreadState => ({
    thread: null,
    loading: false,
    error: null,
    fetching: false,
    refetch: () => {},
    retry: () => {},
    ...over,
  });
  const table: [string, Partial<ThreadState>, string[], string[]][] = [
    ['fetching from the network', { fetching: true, loading: true }, ['Fetching content from network...', 'This may take a few seconds'], []],
    ['loading', { loading: true }, ['Loading thread...'], []],
    [
      'a body that never arrives',
      { error: 'Content not available on network after 30 seconds' },
      ['Content Unavailable', 'Content not available on network after 30 seconds', 'Back to Space'],
      ['Set Up Identity'],
    ],
    ['an authentication error', { error: 'RPC Error -32001: Unauthorized' }, ['Content Unavailable', 'Back to Space', 'Set Up Identity'], []],
    ['no thread', {}, ['Thread Not Found', "The thread you're looking for doesn't exist or has decayed.", 'Back to Space'], []],
  ];
  it.each(table)('%s', (_name, over, shown, absent) => {
    rpcContext = { rpc: null, connected: false };
    threadOverride = state(over);
    showThread('/spaces/sp1/thread/th1');
    for (const text of shown) expect(screen.getByText(text)).toBeTruthy();
    for (const text of absent) expect(screen.queryByText(text)).toBeNull();
    const back = screen.queryByText('Back to Space');
    if (back) expect(back.getAttribute('href')).toBe('/spaces/sp1');
  });

  it('says what to do for an authentication error', () => {
    rpcContext = { rpc: null, connected: false };
    threadOverride = state({ error: 'RPC Error -32001: Unauthorized' });
    showThread('/spaces/sp1/thread/th1');
    expect(screen.getByText('Set Up Identity').getAttribute('href')).toBe('/identity');
  });
});

describe('against the stand-in node', () => {
  let qn: RunningNode;
  let node: NodeActor;
  const ids: Record<string, string> = {};
  let spaceId = '';

  beforeAll(async () => {
    const sealed = await encryptPost('Hidden title', 'Hidden body', PASSPHRASE);
    const sealedToo = await encryptPost('Talk in private', 'Replies stay sealed', PASSPHRASE);
    const sealedReply = await encryptContent('an earlier sealed reply', PASSPHRASE);
    const chain = ['l0', 'l1', 'l2', 'l3', 'l4', 'l5'];
    const fixture = {
      spaces: [{ name: 'Threads' }],
      posts: [
        { ref: 'deep', space: 'Threads', author: 'node', title: 'A deep thread', body: 'See https://example.org for more' },
        // Stored as the composer of old stored it: the title, a blank line, then the envelope.
        { ref: 'sealed', space: 'Threads', author: 'node', title: sealed.title, body: `${sealed.title}\n\n${sealed.body}` },
        // A plain post that quotes the marker is no envelope.
        { ref: 'quoting', space: 'Threads', author: 'node', title: 'On the marker', body: 'Bodies start with [ENCRYPTED:v1: when sealed' },
        // Quiet since 2023, until a reply goes in.
        { ref: 'reacted', space: 'Threads', author: 'node', title: 'Reacted to', body: 'Chips and pickers' },
        { ref: 'private', space: 'Threads', author: 'node', title: sealedToo.title, body: sealedToo.body },
        { ref: 'busy', space: 'Threads', author: 'node', title: 'A busy thread', body: 'Reply deep down', created_at: 1_700_000_000 },
      ],
      replies: [
        ...chain.map((ref, i) => ({ ref, parent: i === 0 ? 'deep' : chain[i - 1], author: HEX('a'), body: `level ${i}` })),
        ...['l6a', 'l6b', 'l6c'].map((ref) => ({ ref, parent: 'l5', author: HEX('b'), body: `level 6 ${ref}` })),
        { ref: 'p0', parent: 'private', author: HEX('a'), body: sealedReply },
        { ref: 'r0', parent: 'reacted', author: HEX('a'), body: 'reacted reply' },
        ...['b0', 'b1', 'b2', 'b3', 'b4'].map((ref, i) => ({
          ref,
          parent: i === 0 ? 'busy' : `b${i - 1}`,
          author: HEX('a'),
          body: `busy ${i}`,
          created_at: 1_700_000_000 + i,
        })),
      ],
      profiles: [{ user: HEX('a'), display_name: 'Bram Okafor' }],
      reactions: [
        { content: 'deep', user: HEX('c'), emoji: 1 },
        { content: 'deep', user: HEX('d'), emoji: 1 },
        { content: 'l0', user: HEX('c'), emoji: 7 },
        { content: 'reacted', user: HEX('c'), emoji: 1 },
        { content: 'reacted', user: 'node', emoji: 2 },
        { content: 'r0', user: HEX('c'), emoji: 1 },
        { content: 'r0', user: 'node', emoji: 4 },
      ],
    };
    const dir = mkdtempSync(path.join(tmpdir(), 'forum-thread-'));
    const file = path.join(dir, 'fixture.json');
    writeFileSync(file, JSON.stringify(fixture));
    qn = await startQn({ extraArgs: ['--seed-fixture', file] });
    for (const line of qn.output().split('\n')) {
      const m = /qn: fixture (\S+) (\S+)/.exec(line);
      if (m) ids[m[1]!] = m[2]!;
    }
    node = await nodeActor(qn);
    const spaces = await node.rpc.call('list_spaces');
    spaceId = spaces.spaces.find((s) => s.name === 'Threads')!.space_id;
  }, 60_000);
  afterAll(async () => {
    await qn?.stop();
  });

  const connect = () => {
    const recorded = recording(new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }));
    rpcContext = { rpc: recorded.rpc, connected: true, authReady: true };
    return recorded;
  };
  const reply = (ref: string) => document.querySelector(`[data-reply-id="${ids[ref]}"]`) as HTMLElement | null;
  const own = (ref: string) => within(reply(ref)!.querySelector('article')!);

  it('draws levels 0 to 3, level 3 collapsed, and a link in place of level 6', async () => {
    connect();
    showThread(`/spaces/${spaceId}/thread/${ids.deep}`);
    await screen.findByText('level 0', {}, { timeout: 20_000 });
    for (const ref of ['l0', 'l1', 'l2', 'l3']) expect(reply(ref)).not.toBeNull();
    expect(reply('l4')).toBeNull();
    // The level-3 reply hides its branch: levels 4, 5 and the three at 6.
    // Showing it opens the whole branch down to the link, not one level.
    fireEvent.click(screen.getByText('Show 5 more replies'));
    expect(reply('l4')).not.toBeNull();
    expect(reply('l5')).not.toBeNull();
    expect(screen.queryByText(/^Show \d+ more/)).toBeNull();
    const more = screen.getByText('Continue thread (3 replies)');
    expect(more.getAttribute('href')).toBe(`/spaces/${spaceId}/thread/${ids.deep}/reply/${ids.l5}`);
    expect(reply('l6a')).toBeNull();
    // The body's web address is a link; the thread's and the reply's reactions come in.
    expect(screen.getByRole('link', { name: 'https://example.org' })).toBeTruthy();
    // The node keeps the title in front of the body; the page shows it once, and the space by name.
    expect(document.querySelector('.thread-text')!.textContent).toBe('See https://example.org for more');
    expect((await screen.findByRole('link', { name: 'Threads' }, { timeout: 20_000 })).getAttribute('href')).toBe(`/spaces/${spaceId}`);
    await waitFor(() => expect(screen.getByText('❤️ 2')).toBeTruthy(), { timeout: 20_000 });
    await waitFor(() => expect(own('l0').getByText('🔥 1')).toBeTruthy(), { timeout: 20_000 });
    // A reply's link copies its own route.
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    fireEvent.click(own('l0').getByRole('button', { name: 'Copy link to this reply' }));
    await waitFor(() => expect(own('l0').getByText('Copied!')).toBeTruthy());
    expect(writeText).toHaveBeenCalledWith(`${window.location.origin}/spaces/${spaceId}/thread/${ids.deep}/reply/${ids.l0}`);
  }, 60_000);

  it('opens the branch of a focused reply below the drawn levels', async () => {
    connect();
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    showThread(`/spaces/${spaceId}/thread/${ids.deep}/reply/${ids.l6b}`);
    await screen.findByText('level 6 l6b', {}, { timeout: 20_000 });
    expect(reply('l6b')!.className).toContain('thread-reply-focused');
    expect(scrolled).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
    expect(screen.queryByText(/Continue thread/)).toBeNull();
  }, 60_000);

  it('gives an unsponsored identity the sponsor text and mines nothing', async () => {
    const { calls } = connect();
    signer = { publicKey: node.publicKey, sign: (m) => node.signer.sign(m) };
    sponsorship = { isSponsored: false };
    showThread(`/spaces/${spaceId}/thread/${ids.deep}`);
    await screen.findByText('level 0', {}, { timeout: 20_000 });
    fireEvent.click(screen.getByText('😀 React'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'React with heart' }));
    const text = 'You need a sponsor before you can react. Redeem an invite or request sponsorship first — no proof-of-work is spent until then.';
    expect(screen.getByRole('status').textContent).toBe(text);
    fireEvent.click(own('l0').getByRole('button', { name: 'Add a reaction' }));
    fireEvent.click(own('l0').getByRole('menuitem', { name: 'Fire' }));
    expect(own('l0').getByRole('alert').textContent).toBe(text);
    expect(calls).not.toContain('submit_engagement');
  }, 60_000);

  it('mines a reaction in the worker pool and shows it', async () => {
    const { calls } = connect();
    signer = { publicKey: node.publicKey, sign: (m) => node.signer.sign(m) };
    // A stand-in for the worker that mines as the worker does (jsdom has no
    // module workers): what matters is that the page hands the work over.
    const mined: ToWorker['type'][] = [];
    configureActionPowPool({
      poolSize: 1,
      createWorker: () => {
        const worker: WorkerLike = {
          onmessage: null,
          onerror: null,
          postMessage: (m) => {
            mined.push(m.type);
            if (m.type !== 'mine') return;
            void mineSerialized(m.serializedChallenge, m.nonceSpace, m.difficulty, m.config, { startNonce: m.startNonce }).then((found) =>
              worker.onmessage?.({ data: { type: 'result', id: m.id, nonce: String(found.nonce), hash: found.hash } } as MessageEvent),
            );
          },
        };
        return worker;
      },
    });
    showThread(`/spaces/${spaceId}/thread/${ids.deep}`);
    await screen.findByText('level 0', {}, { timeout: 20_000 });
    await waitFor(() => expect(own('l0').getByText('🔥 1')).toBeTruthy(), { timeout: 20_000 });
    fireEvent.click(own('l0').getByRole('button', { name: 'Add a reaction' }));
    fireEvent.click(own('l0').getByRole('menuitem', { name: 'Fire' }));
    await waitFor(() => expect(own('l0').getByText('🔥 2')).toBeTruthy(), { timeout: 45_000 });
    expect(mined).toContain('mine');
    expect(calls).toContain('submit_engagement');
  }, 60_000);

  it('marks the own reactions, adds a reaction from its chip, and offers one picker order', async () => {
    connect();
    signer = { publicKey: node.publicKey, sign: (m) => node.signer.sign(m) };
    setTestDifficulty(4);
    configureActionPowPool({ poolSize: 0 });
    showThread(`/spaces/${spaceId}/thread/${ids.reacted}`);
    const panel = () => within(screen.getByRole('complementary', { name: 'Reactions and thread stats' }));
    const chip = (scope: { getByRole: typeof screen.getByRole }, text: string) => scope.getByRole('button', { name: text }) as HTMLButtonElement;
    await waitFor(() => expect(chip(panel(), '👍 1').getAttribute('aria-pressed')).toBe('true'), { timeout: 20_000 });
    await waitFor(() => expect(chip(own('r0'), '😂 1').getAttribute('aria-pressed')).toBe('true'), { timeout: 20_000 });
    expect(chip(panel(), '❤️ 1').getAttribute('aria-pressed')).toBe('false');

    // Both pickers: the same eight, in code order.
    const inCodeOrder = ['❤️', '👍', '👎', '😂', '🤔', '🤯', '🔥', '🏊'];
    fireEvent.click(screen.getByText('😀 React'));
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(inCodeOrder);
    fireEvent.click(screen.getByText('😀 React'));
    fireEvent.click(own('r0').getByRole('button', { name: 'Add a reaction' }));
    expect(own('r0').getAllByRole('menuitem').map((item) => item.textContent)).toEqual(inCodeOrder);
    fireEvent.keyDown(own('r0').getAllByRole('menuitem')[0]!, { key: 'Escape' });

    // A chip adds its reaction, and then counts it as the user's.
    fireEvent.click(chip(panel(), '❤️ 1'));
    await waitFor(() => expect(chip(panel(), '❤️ 2').getAttribute('aria-pressed')).toBe('true'), { timeout: 45_000 });
    fireEvent.click(chip(own('r0'), '❤️ 1'));
    await waitFor(() => expect(chip(own('r0'), '❤️ 2').getAttribute('aria-pressed')).toBe('true'), { timeout: 45_000 });
  }, 120_000);

  it('names a signer that gives nothing in one text', async () => {
    connect();
    signer = { publicKey: node.publicKey, sign: async () => null };
    configureActionPowPool({ poolSize: 0 });
    showThread(`/spaces/${spaceId}/thread/${ids.deep}`);
    await screen.findByText('level 0', {}, { timeout: 20_000 });
    fireEvent.click(own('l1').getByRole('button', { name: 'Add a reaction' }));
    fireEvent.click(own('l1').getByRole('menuitem', { name: 'Heart' }));
    await waitFor(() => expect(own('l1').getByRole('alert').textContent).toBe('Failed to sign message'), { timeout: 45_000 });
    fireEvent.click(screen.getByText('😀 React'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'React with heart' }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Failed - try again'), { timeout: 45_000 });
    expect(screen.getAllByText('Failed to sign message').length).toBeGreaterThan(0);
  }, 120_000);

  it('names authors by their profile, shortens the others once, and marks the own thread', async () => {
    connect();
    signer = { publicKey: node.publicKey, sign: (m) => node.signer.sign(m) };
    showThread(`/spaces/${spaceId}/thread/${ids.deep}`);
    await screen.findByText('level 0', {}, { timeout: 20_000 });
    // The thread is the user's own: marked, and no button to message oneself.
    const meta = document.querySelector('.thread-meta') as HTMLElement;
    expect(within(meta).getByText('You')).toBeTruthy();
    expect(within(meta).queryByRole('button', { name: /^Message/ })).toBeNull();
    // A reply's author by name, the message button an icon named after them.
    const head = () => within(reply('l0')!.querySelector('header')!);
    await waitFor(() => expect(head().getByText('Bram Okafor').getAttribute('title')).toBe(HEX('a')), { timeout: 20_000 });
    expect(head().queryByText('You')).toBeNull();
    const dm = head().getByRole('button', { name: 'Message Bram Okafor' });
    expect(dm.textContent).toBe('');
    expect(reply('l0')!.querySelector('article')!.getAttribute('aria-label')).toBe('Reply by Bram Okafor');
    // Without a name: the one short form, the whole key as tooltip.
    cleanup();
    showThread(`/spaces/${spaceId}/thread/${ids.deep}/reply/${ids.l6a}`);
    await screen.findByText('level 6 l6a', {}, { timeout: 20_000 });
    const l6 = within(reply('l6a')!.querySelector('header')!);
    expect(l6.getByText(`${HEX('b').slice(0, 6)}...${HEX('b').slice(-4)}`).getAttribute('title')).toBe(HEX('b'));
  }, 60_000);

  it('takes a plain post that quotes the marker as plain, and lets it be replied to', async () => {
    connect();
    signer = { publicKey: node.publicKey, sign: (m) => node.signer.sign(m) };
    showThread(`/spaces/${spaceId}/thread/${ids.quoting}`);
    await screen.findByText('Bodies start with [ENCRYPTED:v1: when sealed', {}, { timeout: 20_000 });
    expect(screen.queryByText('Encrypted Content')).toBeNull();
    expect(document.getElementById('quick-reply')).not.toBeNull();
  }, 60_000);

  it('keeps the drawn tree while a reply goes in, and brings the new reply into view', async () => {
    connect();
    signer = { publicKey: node.publicKey, sign: (m) => node.signer.sign(m) };
    setTestDifficulty(4);
    const scrolled: Element[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    showThread(`/spaces/${spaceId}/thread/${ids.busy}`);
    await screen.findByText('busy 0', {}, { timeout: 20_000 });
    const stat = (name: string) => screen.getByText(name).nextElementSibling!;
    await waitFor(() => expect(stat('Replies').textContent).toBe('5'), { timeout: 20_000 });
    const lastActivity = stat('Last activity').getAttribute('title');
    fireEvent.click(screen.getByText('Show 1 more reply'));
    const drawn = reply('b4')!;
    fireEvent.click(own('b4').getByRole('button', { name: /^Reply to / }));
    fireEvent.change(own('b4').getByPlaceholderText('Write your reply...'), { target: { value: 'busy 5' } });
    await waitFor(() => expect((own('b4').getByRole('button', { name: 'Post Reply' }) as HTMLButtonElement).disabled).toBe(false), {
      timeout: 20_000,
    });
    let loadingShown = false;
    const watcher = new MutationObserver(() => {
      loadingShown ||= document.body.textContent!.includes('Loading replies...');
    });
    watcher.observe(document.body, { childList: true, subtree: true, characterData: true });
    fireEvent.click(own('b4').getByRole('button', { name: 'Post Reply' }));
    // (A text area's text is its value: look for the reply's own paragraph.)
    const added = await screen.findByText('busy 5', { selector: '.thread-reply-body' }, { timeout: 45_000 });
    watcher.disconnect();
    const item = added.closest('li')!;
    // Nothing was dropped: the same reply is drawn, its branch still open.
    expect(loadingShown).toBe(false);
    expect(reply('b4')).toBe(drawn);
    expect(item.className).toContain('thread-reply-focused');
    await waitFor(() => expect(scrolled).toContain(item));
    await waitFor(() => expect(stat('Replies').textContent).toBe('6'), { timeout: 20_000 });
    expect(stat('Last activity').getAttribute('title')).not.toBe(lastActivity);
  }, 90_000);

  it('seals a reply under an unlocked encrypted thread, and opens its sealed replies', async () => {
    const { rpc } = connect();
    const sent: Record<string, unknown>[] = [];
    const call = rpc.call.bind(rpc) as (method: string, params?: Record<string, unknown>) => Promise<unknown>;
    rpc.call = ((method: string, params: Record<string, unknown> = {}) => {
      if (method === 'submit_reply') sent.push(params);
      return call(method, params);
    }) as KorvalentRpc['call'];
    signer = { publicKey: node.publicKey, sign: (m) => node.signer.sign(m) };
    setTestDifficulty(4);
    showThread(`/spaces/${spaceId}/thread/${ids.private}`);
    await screen.findByText('Unlock the thread to read this reply.', {}, { timeout: 20_000 });
    expect(document.body.textContent).not.toContain('[ENCRYPTED:v1:');
    fireEvent.change(screen.getByPlaceholderText('Enter passphrase...'), { target: { value: PASSPHRASE } });
    fireEvent.click(screen.getByRole('button', { name: 'Unlock' }));
    await screen.findByText('an earlier sealed reply', { exact: false }, { timeout: 20_000 });
    expect(screen.getByText('Your reply is encrypted with the passphrase that unlocked this thread.')).toBeTruthy();
    const field = document.getElementById('quick-reply') as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: 'a sealed answer' } });
    const post = within(field.form!).getByRole('button', { name: 'Post Reply' }) as HTMLButtonElement;
    await waitFor(() => expect(post.disabled).toBe(false), { timeout: 20_000 });
    fireEvent.click(post);
    await screen.findByText('a sealed answer', { exact: false, selector: '.thread-reply-body' }, { timeout: 45_000 });
    // What the node holds is the envelope, open to the thread's passphrase only.
    expect(sent).toHaveLength(1);
    const body = String(sent[0]!.body);
    expect(body.startsWith('[ENCRYPTED:v1:')).toBe(true);
    expect(await decryptContent(body, PASSPHRASE)).toBe('a sealed answer');
  }, 90_000);

  it('keeps an envelope after a title locked, and replies wait for the unlock', async () => {
    connect();
    signer = { publicKey: node.publicKey, sign: (m) => node.signer.sign(m) };
    showThread(`/spaces/${spaceId}/thread/${ids.sealed}`);
    await screen.findByText('Encrypted Content', {}, { timeout: 20_000 });
    expect(document.body.textContent).not.toContain('[ENCRYPTED:v1:');
    expect(screen.getByText('Unlock the encrypted content to reply to this thread.')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Enter passphrase...'), { target: { value: PASSPHRASE } });
    fireEvent.click(screen.getByRole('button', { name: 'Unlock' }));
    await screen.findByText('Hidden body', {}, { timeout: 20_000 });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toContain('Hidden title');
    expect(screen.queryByText('Unlock the encrypted content to reply to this thread.')).toBeNull();
  }, 60_000);
  // Last here: the node comes back with a new cookie, which earlier tests' actors do not hold.
  it('offers Retry for a thread that failed to load, and reads it again', async () => {
    let view: ReturnType<typeof showThread> | null = null;
    await qn.restart(async () => {
      connect();
      view = showThread(`/spaces/${spaceId}/thread/${ids.deep}`);
      await screen.findByText('Content Unavailable', {}, { timeout: 20_000 });
      expect(screen.getByText('Unable to connect to node')).toBeTruthy();
      expect(screen.getByText('Back to Space')).toBeTruthy();
    });
    connect();
    view!.rerender(threadPage(`/spaces/${spaceId}/thread/${ids.deep}`));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('level 0', {}, { timeout: 20_000 })).toBeTruthy();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toContain('A deep thread');
    expect(screen.queryByText('Content Unavailable')).toBeNull();
  }, 90_000);
});

describe('with a scripted node', () => {
  const THREAD = { content_id: 'sha256:' + HEX('1'), space_id: 'sp', author_id: HEX('a'), title: 'T', body: 'B', created_at: 1_700_000_000_000 };
  function scripted(reactions: (id: string) => unknown, replies: unknown[]) {
    const calls: string[] = [];
    const rpc = {
      call: async (method: string, params: Record<string, unknown> = {}) => {
        calls.push(method);
        if (method === 'get_content') return THREAD;
        if (method === 'get_replies') return { replies };
        if (method === 'get_reactions') return reactions(String(params.content_id));
        if (method === 'list_spaces') return { spaces: [] };
        throw new Error('RPC Error -32601: Method not found');
      },
    } as unknown as KorvalentRpc;
    rpcContext = { rpc, connected: true, authReady: true };
    return calls;
  }
  const replyEntry = (i: number, parent: string) => ({
    content_id: `sha256:${i.toString(16).padStart(64, '0')}`,
    parent_id: parent,
    author_id: HEX('e'),
    body: `reply ${i}`,
    created_at: 1_700_000_000_000 + i,
  });

  it("names the space in the breadcrumb once the list is read, and never shows its raw id meanwhile", async () => {
    let listed: (value: unknown) => void = () => {};
    const spaceList = new Promise((resolve) => (listed = resolve));
    rpcContext = {
      rpc: {
        call: async (method: string) => {
          if (method === 'get_content') return THREAD;
          if (method === 'get_replies') return { replies: [] };
          if (method === 'get_reactions') return { reactions: [], total: 0 };
          if (method === 'list_spaces') return spaceList;
          throw new Error('RPC Error -32601: Method not found');
        },
      } as unknown as KorvalentRpc,
      connected: true,
      authReady: true,
    };
    // No list from an earlier test, in memory or in storage.
    getNodeQueryClient().clear();
    localStorage.clear();
    showThread('/spaces/sp/thread/' + THREAD.content_id);
    const crumbs = () => within(screen.getByRole('navigation', { name: 'Breadcrumbs' }));
    await waitFor(() => expect(crumbs().getByText('T')).toBeTruthy());
    expect(crumbs().getAllByRole('link').map((link) => link.textContent)).toEqual(['Spaces', 'Space']);
    act(() => listed({ spaces: [{ space_id: 'sp', name: 'Gardening', class: 'social', post_count: 1 }], total: 1 }));
    await waitFor(() => expect(crumbs().getByRole('link', { name: 'Gardening' })).toBeTruthy());
  });

  it('shows an unknown reaction code as ❓ and bears a refused read', async () => {
    scripted((id) => {
      if (id === THREAD.content_id) throw new Error('RPC Error -32603: refused');
      return { reactions: [{ emoji: '?', reaction_type: 9, count: 4 }], total: 4 };
    }, [replyEntry(1, THREAD.content_id)]);
    showThread('/spaces/sp/thread/' + THREAD.content_id);
    await screen.findByText('❓ 4');
    // The thread's own panel shows no chips, and the page stands.
    expect(screen.getAllByText(/❓/).length).toBe(1);
    expect(screen.getByText('Thread Stats')).toBeTruthy();
  });

  it('hides a blocked author and opens the report dialog of a reply', async () => {
    const other = { ...replyEntry(2, THREAD.content_id), author_id: HEX('f') };
    scripted(() => ({ reactions: [], total: 0 }), [replyEntry(1, THREAD.content_id), other, replyEntry(3, THREAD.content_id)]);
    showThread('/spaces/sp/thread/' + THREAD.content_id);
    await screen.findByText('reply 2');
    const card = () => within(screen.getByText('reply 2').closest('article')!);
    fireEvent.click(card().getByRole('button', { name: 'Report this reply' }));
    expect(await screen.findByText('Report Content')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    // A reply's own composer opens under it, once, and cancels.
    const replyTo = card().getByRole('button', { name: 'Reply to ffffff...ffff' });
    fireEvent.click(replyTo);
    expect(card().getByText('Your Reply')).toBeTruthy();
    expect((replyTo as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(card().getByRole('button', { name: 'Cancel' }));
    expect(card().queryByText('Your Reply')).toBeNull();
    fireEvent.click(within(screen.getByText('reply 1').closest('article')!).getByRole('button', { name: 'Block options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Block this user' }));
    await waitFor(() => expect(screen.queryByText('reply 1')).toBeNull());
    expect(screen.queryByText('reply 3')).toBeNull();
    expect(screen.getByText('reply 2')).toBeTruthy();
  });

  it('draws a reply chain 50 levels deep down to the link', async () => {
    const entries = Array.from({ length: 50 }, (_, i) => replyEntry(i + 1, i === 0 ? THREAD.content_id : replyEntry(i, '').content_id));
    scripted(() => ({ reactions: [], total: 0 }), entries);
    showThread('/spaces/sp/thread/' + THREAD.content_id);
    await screen.findByText('reply 1');
    expect(screen.getByText('Show 46 more replies')).toBeTruthy();
    expect(document.querySelectorAll('[data-reply-id]').length).toBe(4);
  });

  /**
   * The page's elements that `matches` accepts, by one walk over the
   * document: over a page of 2,000 replies jsdom's selector engine takes
   * many times longer.
   */
  const countElements = (matches: (element: Element) => boolean): number => {
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
    let count = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) if (matches(node as Element)) count += 1;
    return count;
  };
  // The waits on such a page count every 200 ms, not on each of its thousands
  // of changes: their observer watches the document node alone, whose
  // children stay as they are.
  const POLLED = { interval: 200, mutationObserverOptions: { childList: true } };

  it('draws 2,000 replies and reads their reactions a few at a time', async () => {
    let inFlight = 0;
    let most = 0;
    const entries = Array.from({ length: 2000 }, (_, i) => replyEntry(i + 1, THREAD.content_id));
    const calls = scripted(async () => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight -= 1;
      return { reactions: [], total: 0 };
    }, entries);
    showThread('/spaces/sp/thread/' + THREAD.content_id);
    await screen.findByText('reply 1');
    // jsdom lays out 2,000 replies slowly, and slower still beside the rest
    // of the suite on two cores: the bounds only catch a page that stops.
    await waitFor(() => expect(countElements((e) => e.hasAttribute('data-reply-id'))).toBe(2000), { ...POLLED, timeout: 150_000 });
    // jsdom has no IntersectionObserver, so every reply counts as seen here.
    await waitFor(() => expect(countElements((e) => e.getAttribute('data-reactions') === 'shown')).toBeGreaterThan(40), { ...POLLED, timeout: 60_000 });
    expect(most).toBeLessThanOrEqual(5); // the thread's own read and four replies'
    expect(calls.filter((m) => m === 'get_reactions').length).toBeLessThan(2001);
  }, 240_000);

  it('leaves replies out of view unread', async () => {
    // An observer that reports only the first ten replies as in view.
    const observed: Element[] = [];
    let notify: ((entries: IntersectionObserverEntry[]) => void) | null = null;
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: (entries: IntersectionObserverEntry[]) => void) {
          notify = callback;
        }
        observe(el: Element) {
          observed.push(el);
        }
        unobserve() {}
        disconnect() {}
      },
    );
    const entries = Array.from({ length: 300 }, (_, i) => replyEntry(i + 1, THREAD.content_id));
    const calls = scripted(() => ({ reactions: [], total: 0 }), entries);
    showThread('/spaces/sp/thread/' + THREAD.content_id);
    await screen.findByText('reply 1');
    await waitFor(() => expect(observed.length).toBe(300), { timeout: 20_000 });
    act(() => notify!(observed.slice(0, 10).map((target) => ({ target, isIntersecting: true }) as IntersectionObserverEntry)));
    await waitFor(() => expect(document.querySelectorAll('[data-reactions="shown"]').length).toBe(10));
    expect(calls.filter((m) => m === 'get_reactions').length).toBe(11);
    vi.unstubAllGlobals();
  }, 60_000);
});
