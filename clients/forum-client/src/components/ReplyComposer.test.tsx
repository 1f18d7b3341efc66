import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import {
  ActionType,
  computePow,
  forgetMiningRate,
  formatMiningDuration,
  recordMiningRate,
  createChallenge,
  getConfig,
  getDifficulty,
  postContent,
  readHexBytes,
  sendPost,
  solutionToRpcParams,
  utf8Bytes,
} from 'korvalent-frontend';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import {
  Providers,
  composerSuite,
  countingConnection,
  methods,
  setTestDifficulty,
  sponsorshipAnswer,
  startComposerNode,
  type ComposerNode,
} from '../testing/composerHarness';
import { MemoryRouter, Route, Routes } from 'react-router-dom';

import { PRIVATE_SPACE_REFUSAL } from '../lib/composer';
import { ReplyComposer } from './ReplyComposer';
import { forumProfile } from '../profile';
import { render } from '../testing/render';

let threadId: string;

async function postThread(title: string, body: string): Promise<string> {
  const key = suite.env.node.publicKey;
  const challenge = await createChallenge(ActionType.Post, utf8Bytes(postContent(title, body)), readHexBytes(key, 32)!, getDifficulty(ActionType.Post));
  const proof = solutionToRpcParams(await computePow(challenge, getConfig()));
  return sendPost(suite.env.node.rpc, { spaceId: suite.env.spaceId, title, body, authorPublicKey: key, signer: suite.env.node.signer, proof }, forumProfile.signedActions!);
}

const suite = composerSuite({
  ready: async () => {
    threadId = await postThread('A thread', 'to reply to');
  },
});

function renderComposer(props: { parentId?: string; thread?: string; sponsored?: boolean; onCancel?: () => void } = {}) {
  const onSuccess = vi.fn();
  render(
    <Providers
      connection={suite.connection}
      publicKey={suite.env.node.publicKey}
      sponsorship={props.sponsored === undefined ? undefined : sponsorshipAnswer(props.sponsored)}
    >
      <ReplyComposer threadId={props.thread ?? threadId} parentId={props.parentId} onSuccess={onSuccess} onCancel={props.onCancel} />
    </Providers>,
  );
  return { onSuccess };
}

const textArea = () => document.getElementById('quick-reply') as HTMLTextAreaElement;
const postButton = () => screen.queryByRole('button', { name: 'Post Reply' }) as HTMLButtonElement | null;

async function typeAndPost(text: string) {
  fireEvent.change(textArea(), { target: { value: text } });
  // Enabled once the node identity has loaded.
  await waitFor(() => expect(postButton()!.disabled).toBe(false), { timeout: 20_000 });
  fireEvent.click(postButton()!);
}

describe('reply composer against the stand-in', () => {
  it('replies to the thread, then to that reply, each sent once with its parent', async () => {
    const first = renderComposer();
    expect(screen.getByText('Add a Reply')).toBeTruthy();
    // The thread's own composer waits for the user ("r" or a click).
    expect(document.activeElement).not.toBe(textArea());
    expect(textArea().placeholder).toBe('Write your reply...');
    await typeAndPost('First reply ü');
    await waitFor(() => expect(first.onSuccess).toHaveBeenCalledTimes(1), { timeout: 30_000 });
    const replyId = first.onSuccess.mock.calls[0]![0] as string;
    expect(textArea().value).toBe('');
    const sent = methods(suite.connection.calls, 'submit_reply');
    expect(sent).toHaveLength(1);
    expect(sent[0]!.params).toMatchObject({ parent_id: threadId, body: 'First reply ü', author_id: suite.env.node.publicKey });
    cleanup();

    suite.connection = countingConnection(suite.env.qn);
    const nested = renderComposer({ parentId: replyId });
    expect(screen.getByText('Your Reply')).toBeTruthy();
    // A reply's composer opens on "Reply" and takes what is typed next; Ctrl+Enter sends it.
    expect(document.activeElement).toBe(textArea());
    fireEvent.change(textArea(), { target: { value: 'A nested reply' } });
    await waitFor(() => expect(postButton()!.disabled).toBe(false), { timeout: 20_000 });
    fireEvent.keyDown(textArea(), { key: 'Enter', ctrlKey: true });
    await waitFor(() => expect(nested.onSuccess).toHaveBeenCalledTimes(1), { timeout: 30_000 });
    expect(methods(suite.connection.calls, 'submit_reply').map((c) => c.params.parent_id)).toEqual([replyId]);
    const stored = await suite.env.node.rpc.call('get_content', {
      content_id: nested.onSuccess.mock.calls[0]![0],
    });
    expect(stored).toMatchObject({ parent_id: replyId, body: 'A nested reply' });
  }, 90_000);

  it('an unsponsored identity sees the sponsor text, and nothing is mined or sent', async () => {
    renderComposer({ sponsored: false });
    await waitFor(() => expect(methods(suite.connection.calls, 'get_identity_info').length).toBeGreaterThan(0));
    await typeAndPost('Not yet');
    await screen.findByText(forumProfile.sponsorGate.reply!);
    expect(screen.queryByText('Mining Proof-of-Work')).toBeNull();
    expect(postButton()).toBeTruthy();
    expect(methods(suite.connection.calls, 'submit_reply')).toHaveLength(0);
  }, 30_000);

  it("says how long mining takes here once this machine has mined, and no figure before", () => {
    forgetMiningRate();
    renderComposer();
    expect(screen.getByText('Posting requires proof-of-work mining')).toBeTruthy();
    // 40 attempts a second: a reply's expected 2^bits attempts take 2^bits / 40 seconds.
    act(() => recordMiningRate({ attempts: 400, elapsedMs: 10_000 }));
    const hint = `Posting requires proof-of-work mining (${formatMiningDuration(2 ** getDifficulty(ActionType.Reply) / 40)})`;
    expect(screen.getByText(hint)).toBeTruthy();
    forgetMiningRate();
  });

  it('blank or white-space text does nothing', async () => {
    renderComposer();
    await waitFor(() => expect(methods(suite.connection.calls, 'get_identity_info').length).toBeGreaterThan(0));
    for (const text of ['', '   \n\t ']) {
      fireEvent.change(textArea(), { target: { value: text } });
      expect(postButton()!.disabled).toBe(true);
      fireEvent.submit(textArea().form!);
    }
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('Mining Proof-of-Work')).toBeNull();
  });

  it('without the node identity the form asks to wait for it', async () => {
    suite.connection.intercept = (method) => (method === 'get_identity_info' ? Promise.resolve({ has_identity: false }) : null);
    renderComposer();
    fireEvent.change(textArea(), { target: { value: 'hello' } });
    expect(postButton()!.disabled).toBe(true);
    fireEvent.submit(textArea().form!);
    await screen.findByText('Please wait for identity to load');
  });

  it('a mining cancelled half-way sends nothing and shows the form again', async () => {
    setTestDifficulty(undefined);
    const onCancel = vi.fn();
    renderComposer({ onCancel });
    await typeAndPost('Slow reply');
    await screen.findByText('Mining Proof-of-Work');
    await waitFor(() => expect(screen.getByText('Attempts').previousSibling?.textContent).not.toBe('0'), { timeout: 20_000 });
    expect(textArea().disabled).toBe(true);
    expect(postButton()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel Mining' }));
    await screen.findByText('Mining cancelled.');
    await waitFor(() => expect(postButton()).toBeTruthy());
    expect(textArea().disabled).toBe(false);
    expect(textArea().value).toBe('Slow reply');
    expect(methods(suite.connection.calls, 'submit_reply')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  }, 60_000);
});

describe('a thread in a private space', () => {
  it.each([`04${'7b'.repeat(15)}`, `03${'7b'.repeat(15)}`])('under %s: no reply is written in the clear', async (space) => {
    render(
      <MemoryRouter initialEntries={[`/spaces/${space}/thread/${threadId}`]}>
        <Providers connection={suite.connection} publicKey={suite.env.node.publicKey}>
          <Routes>
            <Route path="/spaces/:spaceId/thread/:threadId" element={<ReplyComposer threadId={threadId} parentId={threadId} onSuccess={vi.fn()} />} />
          </Routes>
        </Providers>
      </MemoryRouter>,
    );
    expect(screen.getByRole('alert').textContent).toBe(PRIVATE_SPACE_REFUSAL);
    expect(screen.getByRole('link', { name: 'Open the chat' }).getAttribute('href')).toBe(`/chat/${space}`);
    expect(textArea()).toBeNull();
    expect(methods(suite.connection.calls, 'submit_reply')).toEqual([]);
  });
});

describe('the node refusing a reply', () => {
  it('shows the reason the stand-in gives for an unknown parent', async () => {
    const { onSuccess } = renderComposer({ thread: `sha256:${'ab'.repeat(32)}` });
    await typeAndPost('To nowhere');
    await screen.findByText('Failed to submit reply: Content not found: the parent is unknown', undefined, { timeout: 30_000 });
    expect(onSuccess).not.toHaveBeenCalled();
    expect(postButton()).toBeTruthy();
  }, 60_000);

  it.each([
    ['not sponsored', 'RPC Error -32010: Identity is not sponsored: 0123456789abcdef... needs a sponsor before it can act'],
    ['rate limited', 'RPC Error -32017: Too many requests'],
    ['refused over HTTP', 'HTTP 403: Forbidden - {"jsonrpc":"2.0","error":{"code":-32001,"message":"<b>access denied</b>"},"id":1}'],
  ])('shows the reason of a node that refuses as %s', async (_name, thrown) => {
    suite.connection.intercept = (method) => (method === 'submit_reply' ? Promise.reject(new Error(thrown)) : null);
    renderComposer();
    await typeAndPost('Refused');
    const reason = thrown.startsWith('HTTP') ? '<b>access denied</b>' : thrown.replace(/^RPC Error -?\d+: /, '');
    await screen.findByText(`Failed to submit reply: ${reason}`, undefined, { timeout: 30_000 });
    expect(document.querySelector('b')).toBeNull();
    expect(postButton()).toBeTruthy();
  }, 60_000);
});

describe('a node whose proof-of-work floor is above the reply', () => {
  let strict: ComposerNode;
  beforeAll(async () => {
    strict = await startComposerNode(['--min-pow-difficulty', '4']);
  }, 60_000);
  afterAll(() => strict?.stop());

  it('shows its proof-of-work refusal', async () => {
    // The space was made at 4 bits; the reply is mined at 3.
    const thread = await (async () => {
      const saved = suite.env;
      suite.env = strict;
      try {
        return await postThread('Strict', 'node');
      } finally {
        suite.env = saved;
      }
    })();
    setTestDifficulty(3);
    suite.connection = countingConnection(strict.qn);
    const onSuccess = vi.fn();
    render(
      <Providers connection={suite.connection} publicKey={strict.node.publicKey}>
        <ReplyComposer threadId={thread} onSuccess={onSuccess} />
      </Providers>,
    );
    await typeAndPost('Too cheap');
    const refusal = await screen.findByText(/^Failed to submit reply: invalid proof of work: difficulty/, undefined, { timeout: 30_000 });
    expect(refusal.textContent).toContain('4');
    expect(onSuccess).not.toHaveBeenCalled();
  }, 60_000);
});
