// The private chat against two real stand-ins over one store, each with
// its own node identity: A (the user, in the views) and B (the other
// member, posting through its own node). The transport is scripted only
// for what the stand-in does not do on demand: a slow or failing read and
// an odd answer to the direct-message request.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import {
  ActionType,
  bytesToHex,
  type NodeCall,
  NodeIdentityProvider,
  RpcProvider,
  rpcProviderOptions,
  SponsorshipProvider,
  computePow,
  createChallenge,
  getConfig,
  getDifficulty,
  getNodeQueryClient,
  getSpaceKeyStore,
  indexedDbKeyProvider,
  postContent,
  readHexBytes,
  resetSpaceKeyStores,
  sendPost,
  solutionToRpcParams,
  useNodeIdentity,
  useNodeRemoteSigner,
  useRpc,
  utf8Bytes,
  type ParentConfigStore,
  type SponsorshipConnection,
} from 'korvalent-frontend';
import { ed25519 } from '@noble/curves/ed25519.js';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { cookieCall, nodeActor, type QnPair, type RunningNode, setEmbedded, startQnPair } from 'korvalent-frontend/testing';
import { BAD_DM_SPACE, NOT_SPONSORED_DM, SELF_DM, StartDMButton } from '../components/StartDMButton';
import { ChatView, formatMessageTime } from './ChatView';
import { forumProfile } from '../profile';
import { render } from '../testing/render';

interface Managed {
  space_id: string;
  space_id_bech32: string;
}

let pair: QnPair;
let nodeA: RunningNode;
let nodeB: RunningNode;
let keyA: string;
let keyB: string;
let room: Managed;
let quiet: Managed;
let goodEnvelope: string;

const LINKED = 'Agenda at https://example.org/plan <b>bold?</b>';
const BROKEN = '[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]';

// The room's setup posts, not mining, are under test: the regtest node takes
// any difficulty, and a loaded machine mines 4 bits in well under a second.
// The view's own sends mine at that cap too (set in beforeAll).
const SETUP_DIFFICULTY = Math.min(getDifficulty(ActionType.Post), 4);

/** B posts `body` into the room as its node identity. */
async function postAsB(body: string): Promise<void> {
  const b = await nodeActor(nodeB);
  const challenge = await createChallenge(
    ActionType.Post,
    utf8Bytes(postContent('', body)),
    readHexBytes(keyB, 32)!,
    SETUP_DIFFICULTY,
  );
  const proof = solutionToRpcParams(await computePow(challenge, getConfig()));
  await sendPost(
    b.rpc,
    { spaceId: room.space_id_bech32, title: '', body, authorPublicKey: keyB, signer: b.signer, proof },
    forumProfile.signedActions!,
  );
}

beforeAll(async () => {
  vi.stubGlobal('__KORVALENT_TEST_POW_DIFFICULTY__', 4);
  pair = await startQnPair();
  ({ a: nodeA, b: nodeB, keyA, keyB } = pair);
  room = await cookieCall<Managed>(nodeA, 'create_private_space_managed', { name: 'Planning room', description: null });
  quiet = await cookieCall<Managed>(nodeA, 'create_private_space_managed', { name: 'Quiet room', description: null });
  const { blob } = await cookieCall<{ blob: string }>(nodeA, 'create_space_invite_blob', { space_id: room.space_id, invitee: keyB });
  await cookieCall(nodeB, 'redeem_space_invite', { blob });
  goodEnvelope = (await cookieCall<{ content: string }>(nodeB, 'encrypt_private_content', { space_id: room.space_id, content: LINKED }))
    .content;
  await postAsB(goodEnvelope);
  await postAsB(BROKEN);
}, 180_000);
afterAll(() => pair?.stop());
afterEach(() => {
  cleanup();
  getNodeQueryClient().clear();
  setEmbedded(false);
  vi.restoreAllMocks();
});

/** The shell's configuration for node A. */
const shellOfA = (): ParentConfigStore => ({
  get: () => ({ rpcEndpoint: nodeA.endpoint, rpcAuth: nodeA.authHeader, nodeDisplayName: 'regtest node' }),
  subscribe: () => () => {},
  dispose() {},
});

function Sponsorship({ children, connection }: { children: ReactNode; connection?: SponsorshipConnection }): ReactNode {
  const rpc = useRpc();
  useNodeRemoteSigner();
  const { identity } = useNodeIdentity();
  return (
    <SponsorshipProvider connection={connection ?? rpc} publicKey={identity?.publicKey} identityValid={!!identity}>
      {children}
    </SponsorshipProvider>
  );
}

function Ready(): ReactNode {
  const { authReady } = useRpc();
  const { identity } = useNodeIdentity();
  return <p data-testid="ready">{String(authReady === true && !!identity)}</p>;
}

function renderAsA(route: string, ui: ReactNode = <ChatView />, connection?: SponsorshipConnection) {
  const options = {
    ...rpcProviderOptions(forumProfile),
    parentConfigStore: shellOfA(),
    identityStore: { keyProvider: indexedDbKeyProvider('chat-test') },
  };
  return render(
    <RpcProvider options={options}>
      <NodeIdentityProvider>
        <Sponsorship connection={connection}>
          <MemoryRouter initialEntries={[route]}>
            <Ready />
            <Routes>
              <Route path="/chat/:spaceId" element={ui} />
              <Route path="/spaces" element={<p>Spaces page</p>} />
              <Route path="*" element={ui} />
            </Routes>
          </MemoryRouter>
        </Sponsorship>
      </NodeIdentityProvider>
    </RpcProvider>,
  );
}
const ready = () => waitFor(() => expect(screen.getByTestId('ready').textContent).toBe('true'), { timeout: 30_000 });

type Params = Record<string, unknown>;
/**
 * Records every call that reaches a node and lets `answer` take one over:
 * a Response (or a promise of one) replaces the node's, undefined passes.
 */
function recordCalls(answer: (method: string, params: Params, id: number) => Promise<Response> | Response | undefined = () => undefined) {
  const calls: [string, Params][] = [];
  const real = globalThis.fetch;
  vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
    const body = typeof init?.body === 'string' ? (JSON.parse(init.body) as { method?: string; params?: Params; id?: number }) : {};
    if (body.method) {
      calls.push([body.method, body.params ?? {}]);
      const taken = answer(body.method, body.params ?? {}, body.id ?? 0);
      if (taken) return Promise.resolve(taken);
    }
    return real(input, init);
  });
  return calls;
}
/** Holds the first call of `method` until the test answers it; `release` waits for that call. */
function holdFirst(method: string): { release(): Promise<(r: Response) => void> } {
  let answer: ((r: Response) => void) | undefined;
  let held = 0;
  recordCalls((m) => {
    if (m !== method || held++ > 0) return undefined;
    return new Promise<Response>((resolve) => {
      answer = resolve;
    });
  });
  return {
    async release() {
      await waitFor(() => expect(answer).toBeDefined(), LONG);
      return answer!;
    },
  };
}
const rpcAnswer = (id: number, reply: { result?: unknown; error?: { code: number; message: string } }) =>
  new Response(JSON.stringify({ jsonrpc: '2.0', id, ...reply }), { status: 200, headers: { 'Content-Type': 'application/json' } });

const LONG = { timeout: 60_000 };

describe('the chat view in node mode', () => {
  it('finds the space by its hex id, lists and posts with its sp1 id, and shows, sends and leaves', async () => {
    setEmbedded(true);
    const calls = recordCalls();
    renderAsA(`/chat/${room.space_id}`);
    await ready();
    expect(await screen.findByRole('heading', { name: 'Planning room' }, LONG)).toBeTruthy();
    await waitFor(() => expect(screen.getByText('2 members')).toBeTruthy(), LONG);

    // B's two messages: the linked text as text with its link, the envelope
    // the node cannot open marked in its bubble only.
    const linked = await screen.findByText((_, el) => el?.classList.contains('chat-text') === true && el.textContent === LINKED, {}, LONG);
    const bubble = linked.closest('li')!;
    expect(bubble.classList.contains('chat-other')).toBe(true);
    expect(within(bubble).getByText(`${keyB.slice(0, 6)}...${keyB.slice(-4)}`).getAttribute('title')).toBe(keyB);
    expect(within(bubble).getByRole('link').getAttribute('href')).toBe('https://example.org/plan');
    expect(bubble.querySelector('b')).toBeNull();
    expect(within(bubble).queryByText('(decryption failed)', { exact: false })).toBeNull();
    const broken = screen.getByText('[Unable to decrypt]').closest('li')!;
    const mark = within(broken).getByText('(decryption failed)', { exact: false });
    expect(mark.getAttribute('title')).toMatch(/./);
    expect(screen.getAllByText('(decryption failed)', { exact: false })).toHaveLength(1);

    // Sending: encrypted by the node, mined, posted; the own bubble follows.
    const input = screen.getByPlaceholderText('Type a message...') as HTMLInputElement;
    const send = screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.change(input, { target: { value: '   ' } });
    expect(send.disabled).toBe(true);
    fireEvent.change(input, { target: { value: '  See you at nine  ' } });
    fireEvent.click(send);
    await waitFor(() => expect(send.textContent).toMatch(/Mining...|Sending.../));
    expect(input.disabled).toBe(true);
    const own = await screen.findByText('See you at nine', {}, { timeout: 120_000 });
    expect(own.closest('li')!.classList.contains('chat-own')).toBe(true);
    expect(input.value).toBe('');

    const ids = (method: string) => calls.filter(([m]) => m === method).map(([, p]) => p.space_id);
    expect(new Set(ids('list_posts_for_space'))).toEqual(new Set([room.space_id_bech32]));
    expect(new Set(ids('decrypt_private_content'))).toEqual(new Set([room.space_id]));
    expect(ids('encrypt_private_content')).toEqual([room.space_id]);
    expect(ids('submit_post')).toEqual([room.space_id_bech32]);
    // Polls go on; a message opened once is not sent to the node again.
    const lists = calls.filter(([m]) => m === 'list_posts_for_space').length;
    await waitFor(() => expect(calls.filter(([m]) => m === 'list_posts_for_space').length).toBeGreaterThan(lists + 1), LONG);
    expect(calls.filter(([m, p]) => m === 'decrypt_private_content' && p.content === goodEnvelope)).toHaveLength(1);

    // The members panel.
    fireEvent.click(screen.getByRole('button', { name: 'Toggle members' }));
    const panel = await screen.findByRole('complementary', { name: 'Members' });
    await waitFor(() => expect(within(panel).getByTitle(keyB)).toBeTruthy(), LONG);
    // One short form for a key without a name, as everywhere in the forum; the user marked.
    const rowOf = (key: string) => within(within(panel).getByTitle(key).closest('li')!);
    expect(within(panel).getByTitle(keyA).textContent).toBe(`${keyA.slice(0, 6)}...${keyA.slice(-4)}`);
    expect(rowOf(keyA).getByText('You')).toBeTruthy();
    expect(rowOf(keyA).queryByRole('button', { name: /^Message/ })).toBeNull();
    expect(rowOf(keyB).queryByText('You')).toBeNull();
    expect(rowOf(keyB).getByRole('button', { name: `Message ${keyB.slice(0, 10)}…` })).toBeTruthy();
    expect(within(panel).getByText('admin')).toBeTruthy();

    // The settings dialog: focus inside, Escape closes and gives it back.
    const opener = screen.getByRole('button', { name: 'Settings' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = await screen.findByRole('dialog', { name: 'Space Settings' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Close');
    expect(within(dialog).getByText(`${room.space_id.slice(0, 16)}...`)).toBeTruthy();
    await waitFor(() => expect(within(dialog).getByText('Members (2)')).toBeTruthy(), LONG);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Space Settings' })).toBeNull();
    expect(document.activeElement).toBe(opener);

    // Leaving, signed by the node identity. A is the room's only admin and
    // B is still a member: the node refuses, the dialog says why and the
    // room stays as it was.
    const leave = async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Settings' }));
      fireEvent.click(await screen.findByRole('button', { name: 'Leave Space' }));
      expect(screen.getByText("Are you sure you want to leave this space? You'll need a new invite to rejoin.")).toBeTruthy();
      fireEvent.click(screen.getByRole('button', { name: 'Yes, Leave' }));
    };
    await leave();
    const settings = screen.getByRole('dialog', { name: 'Space Settings' });
    await waitFor(() => expect(within(settings).getByText(/the last admin cannot leave while members remain/)).toBeTruthy(), LONG);
    expect(calls.find(([m]) => m === 'leave_space')![1]).toMatchObject({ space_id: room.space_id, member: keyA });
    const members = await cookieCall<{ members: { member: string }[] }>(nodeB, 'get_space_members', { space_id: room.space_id });
    expect(members.members.map((m) => m.member).sort()).toEqual([keyA, keyB].sort());

    // Alone in a room, A may leave: confirmed by the node, the view goes.
    cleanup();
    const solo = await cookieCall<Managed>(nodeA, 'create_private_space_managed', { name: 'Solo room', description: null });
    renderAsA(`/chat/${solo.space_id}`);
    await ready();
    expect(await screen.findByRole('heading', { name: 'Solo room' }, LONG)).toBeTruthy();
    await leave();
    expect(await screen.findByText('Spaces page', {}, LONG)).toBeTruthy();
    expect(calls.filter(([m]) => m === 'leave_space').at(-1)![1]).toMatchObject({ space_id: solo.space_id, member: keyA });
  }, 240_000);

  it('shows the first read loading, its failure with Retry, then the empty room', async () => {
    setEmbedded(true);
    const held = holdFirst('list_posts_for_space');
    renderAsA(`/chat/${quiet.space_id_bech32}`);
    expect(await screen.findByText('Loading messages...', {}, LONG)).toBeTruthy();
    const release = await held.release();
    act(() => release(rpcAnswer(0, { error: { code: -32603, message: 'node busy' } })));
    expect(await screen.findByText('Error loading messages: RPC Error -32603: node busy')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('No messages yet', {}, LONG)).toBeTruthy();
    expect(screen.getByText('Be the first to say something!')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Quiet room' })).toBeTruthy();
    expect(screen.getByText('1 member')).toBeTruthy();
  }, 120_000);

  it("says loading while the node lists the user's spaces, and a failed list as a failure with Retry", async () => {
    setEmbedded(true);
    const held = holdFirst('get_my_private_spaces');
    renderAsA(`/chat/${room.space_id}`);
    const release = await held.release();
    expect(screen.getByText('Loading space...')).toBeTruthy();
    expect(screen.queryByText("You don't have access to this private space.")).toBeNull();
    act(() => release(rpcAnswer(0, { error: { code: -32603, message: 'node busy' } })));
    expect(await screen.findByText('RPC Error -32603: node busy')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Could Not Load This Space' })).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Not a Member' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByRole('heading', { name: 'Planning room' }, LONG)).toBeTruthy();
  }, 120_000);

  it('a space the node does not list for the user: Not a Member', async () => {
    setEmbedded(true);
    const calls = recordCalls();
    renderAsA(`/chat/${'ab'.repeat(16)}`);
    await ready();
    await waitFor(() => expect(calls.some(([m]) => m === 'get_my_private_spaces')).toBe(true), LONG);
    expect(await screen.findByRole('heading', { name: 'Not a Member' }, LONG)).toBeTruthy();
    expect(screen.getByText("You don't have access to this private space.")).toBeTruthy();
    expect(screen.getByText('You need an invite from an existing member to join.')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Go to Spaces' }).getAttribute('href')).toBe('/spaces');
    const stranger = 'ab'.repeat(16);
    expect(calls.some(([m, p]) => (m === 'list_posts_for_space' || m === 'get_space_members') && p.space_id === stranger)).toBe(false);
  }, 60_000);
});

describe('the chat view with a local key', () => {
  it("of someone else's space: the node's refusals are shown and a refused leave keeps the key", async () => {
    const aes = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    resetSpaceKeyStores();
    const keys = getSpaceKeyStore(forumProfile.spaceKeys!, { indexedDB: new IDBFactory(), keyProvider: async () => aes, logger: { error() {} } });
    const theirs = await cookieCall<Managed>(nodeB, 'create_private_space_managed', { name: 'B only', description: null });
    await keys.store(theirs.space_id, new Uint8Array(32).fill(7), keyB, 0, 'Borrowed room');
    renderAsA(`/chat/${theirs.space_id}`);
    await ready();
    expect(await screen.findByRole('heading', { name: 'Borrowed room' }, LONG)).toBeTruthy();
    expect(await screen.findByText(/^Error loading messages: .*Space not found/, {}, LONG)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Toggle members' }));
    const panel = await screen.findByRole('complementary', { name: 'Members' });
    await waitFor(() => expect(within(panel).getByRole('alert').textContent).toMatch(/Space not found/), LONG);

    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    const dialog = await screen.findByRole('dialog', { name: 'Space Settings' });
    await waitFor(() => expect(within(dialog).getByRole('alert').textContent).toMatch(/Space not found/), LONG);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Leave Space' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Yes, Leave' }));
    // The refused leave says so beside the members' read, which the node refused alike.
    await waitFor(() => {
      expect(within(dialog).getByRole('button', { name: 'Yes, Leave' })).toBeTruthy();
      expect(within(dialog).getAllByRole('alert').map((a) => a.textContent)).toEqual([expect.stringMatching(/Space not found/), expect.stringMatching(/Space not found/)]);
    }, LONG);
    expect(screen.getByRole('dialog', { name: 'Space Settings' })).toBeTruthy();
    expect(screen.queryByText('Spaces page')).toBeNull();
    await keys.load();
    expect(keys.has(theirs.space_id)).toBe(true);
  }, 120_000);
});

describe('the message button', () => {
  const handOffs = () => {
    const posted: [unknown, unknown][] = [];
    vi.spyOn(window, 'postMessage').mockImplementation(((message: unknown, origin: unknown) => {
      posted.push([message, origin]);
    }) as typeof window.postMessage);
    return posted;
  };

  it('asks the node for the direct message and hands the space over to the chat client', async () => {
    setEmbedded(true);
    const posted = handOffs();
    const calls = recordCalls();
    renderAsA('/thread', <StartDMButton recipientPk={keyB} recipientName="Bob" />);
    await ready();
    const button = screen.getByRole('button', { name: /Message Bob/ });
    expect(button.getAttribute('title')).toBe('Message Bob');
    fireEvent.click(button);
    await waitFor(() => expect(posted).toHaveLength(1), LONG);
    const [message, origin] = posted[0]!;
    expect(origin).toBe(window.location.origin);
    expect(message).toEqual({ type: 'KORVALENT_NAVIGATE', client: 'chat', path: expect.stringMatching(/^\/channels\/@me\/[0-9a-f]{32}$/) });
    expect(calls.filter(([m]) => m === 'request_dm_managed').map(([, p]) => p)).toEqual([{ recipient: keyB }]);
    await waitFor(() => expect(button.textContent).toBe('Message Bob'));
  }, 60_000);

  it('outside the shell page says where the conversation is instead of posting to its own window', async () => {
    const posted = handOffs();
    const calls = recordCalls();
    // Someone A has no conversation with yet: the node sets one pair up once.
    const carol = bytesToHex(ed25519.getPublicKey(crypto.getRandomValues(new Uint8Array(32))));
    renderAsA('/thread', <StartDMButton recipientPk={carol} recipientName="Carol" />);
    await ready();
    fireEvent.click(screen.getByRole('button', { name: /Message Carol/ }));
    expect((await screen.findByRole('status', {}, LONG)).textContent).toBe(
      'Chat opens from the Korvalent desktop suite: your conversation with Carol is waiting in Chat under Direct Messages.',
    );
    expect(calls.filter(([m]) => m === 'request_dm_managed')).toHaveLength(1);
    expect(posted).toEqual([]);
  }, 60_000);

  it.each([
    [
      "a node that no longer takes the page's credential",
      () => new Response('{"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"Unauthorized"}}', { status: 401, statusText: 'Unauthorized' }),
      'Authentication required',
    ],
    ['a refusal of the recipient', (id: number) => rpcAnswer(id, { error: { code: -32602, message: 'Invalid params: recipient must be another identity' } }), 'Invalid parameters'],
  ])('shows %s in the forum\'s words, not the transport\'s', async (_what, refusal, shown) => {
    setEmbedded(true);
    const posted = handOffs();
    recordCalls((method, _params, id) => (method === 'request_dm_managed' ? refusal(id) : undefined));
    renderAsA('/thread', <StartDMButton recipientPk={keyB} compact />);
    await ready();
    const button = screen.getByRole('button', { name: `Message ${keyB.slice(0, 10)}…` });
    fireEvent.click(button);
    const alert = await screen.findByRole('alert', {}, LONG);
    expect(alert.textContent).toBe(shown);
    expect(button.getAttribute('title')).toBe(shown);
    expect(document.body.textContent).not.toMatch(/HTTP 401|jsonrpc|RPC Error/);
    expect(posted).toEqual([]);
  }, 60_000);

  it.each([
    ['a path', '../../settings'],
    ['an sp1 text that does not decode', 'sp1qqqqqqqqqqqq'],
    ['31 hex digits', 'a'.repeat(31)],
    ['a number', 42],
    ['nothing', null],
  ])("refuses %s as the node's space id and posts nothing", async (_what, spaceId) => {
    setEmbedded(true);
    const posted = handOffs();
    recordCalls((method, _params, id) => (method === 'request_dm_managed' ? rpcAnswer(id, { result: { space_id: spaceId } }) : undefined));
    renderAsA('/thread', <StartDMButton recipientPk={keyB} showIcon={false} />);
    await ready();
    const button = screen.getByRole('button', { name: 'Message' });
    expect(button.getAttribute('title')).toBe(`Message ${keyB.slice(0, 10)}…`);
    fireEvent.click(button);
    await waitFor(() => expect(button.textContent).toBe(BAD_DM_SPACE), LONG);
    expect(button.getAttribute('title')).toBe(BAD_DM_SPACE);
    expect(posted).toEqual([]);
  }, 60_000);

  it.each([
    ['oneself, by key', () => keyA.toUpperCase(), undefined, SELF_DM],
    ['an unsponsored identity', () => keyB, { is_sponsored: false }, NOT_SPONSORED_DM],
  ])('refuses %s before asking the node', async (_what, recipient, sponsorship, text) => {
    setEmbedded(true);
    const posted = handOffs();
    const calls = recordCalls();
    const connection: SponsorshipConnection | undefined = sponsorship && {
      rpc: { call: (async (method: string) => (method === 'get_sponsorship_info' ? sponsorship : {})) as NodeCall },
      connected: true,
      authReady: true,
    };
    renderAsA('/thread', <StartDMButton recipientPk={recipient()} />, connection);
    await ready();
    if (sponsorship) await act(() => new Promise<void>((r) => setTimeout(r, 200)));
    fireEvent.click(screen.getByRole('button', { name: /Message/ }));
    await waitFor(() => expect(screen.getByRole('button').textContent).toContain(text));
    expect(calls.some(([m]) => m === 'request_dm_managed')).toBe(false);
    expect(posted).toEqual([]);
  }, 60_000);
});

describe('message times', () => {
  const at = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo, d, h, mi).getTime();
  const now = at(2026, 11, 16, 18, 30);
  // Another day reads as its short month and day in the reader's locale
  // (either order), then the time: written out, not rebuilt with the
  // formatting call the view itself makes.
  const otherDay = (month: string, day: number, time: string) =>
    new RegExp(`^(${month}\\.? ${day}|${day} ${month}\\.?),? ${time}$`);
  it.each([
    ['today, two digits each', at(2026, 11, 16, 9, 5), /^09:05$/],
    ['today, afternoon', at(2026, 11, 16, 14, 40), /^14:40$/],
    ['today, at midnight', at(2026, 11, 16, 0, 0), /^00:00$/],
    ['yesterday', at(2026, 11, 15, 23, 59), otherDay('Dec', 15, '23:59')],
    ['another year, same day', at(2025, 11, 16, 7, 0), otherDay('Dec', 16, '07:00')],
    ['another month, same day', at(2026, 10, 16, 18, 30), otherDay('Nov', 16, '18:30')],
    ['tomorrow', at(2026, 11, 17, 8, 0), otherDay('Dec', 17, '08:00')],
  ])('%s', (_what, ms, shown) => {
    expect(formatMessageTime(ms, now)).toMatch(shown);
  });
});
