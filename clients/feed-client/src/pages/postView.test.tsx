// The post page of the whole feed in its shell, against the real stand-in:
// an open reply box holds no "Reply" back; a reply on its way to the node
// does; a private space goes by its name.
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { encryptWithSpaceKey, getNodeQueryClient, hexToBytes, nodeKeys, NODE_UNREACHABLE_TEXT } from 'korvalent-frontend';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { renderWholeFeed, startShellNode, type ShellNode } from '../testing/wholeClient';

// The key of the private space, so that the test can seal a post in it as a member would.
const ALLOTMENT_KEY = '5a'.repeat(32);

const fixture = async () => ({
  identity_name: 'Node',
  spaces: [{ name: 'Gardening' }],
  private_spaces: [{ name: 'Allotment', key: ALLOTMENT_KEY }],
  posts: [
    { ref: 'tomatoes', space: 'Gardening', author: 'node', title: 'Tomatoes in pots', body: 'Water them every morning.', created_at: 1700000300 },
    { ref: 'swap', space: 'Allotment', author: 'node', title: '', body: await encryptWithSpaceKey('Seed swap\n\nBring your spare beans.', hexToBytes(ALLOTMENT_KEY)) },
  ],
  replies: [{ ref: 'first', parent: 'tomatoes', author: 'node', body: 'Mine like the sun.' }],
});
const LONG = { timeout: 30_000 };

let node: ShellNode;

beforeAll(async () => {
  // The regtest node takes any difficulty; the mining is not what this is about.
  vi.stubGlobal('__KORVALENT_TEST_POW_DIFFICULTY__', 4);
  node = await startShellNode(await fixture());
}, 120_000);
afterAll(async () => {
  vi.unstubAllGlobals();
  await node?.stop();
});
afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

/** The post's own "Reply" and the one under its reply. */
function replyButtons(): { post: HTMLButtonElement; reply: HTMLButtonElement } {
  const all = screen.getAllByRole<HTMLButtonElement>('button', { name: 'Reply' });
  return {
    post: all.find((b) => b.closest('.feed-post-footer'))!,
    reply: all.find((b) => b.closest('.feed-reply-actions'))!,
  };
}

/** Holds every `submit_reply` on its way to the node until released. */
function holdReplies(): () => void {
  const send = globalThis.fetch;
  let release = () => {};
  const gate = new Promise<void>((resolve) => (release = resolve));
  vi.spyOn(globalThis, 'fetch').mockImplementation(async (input, init) => {
    if (typeof init?.body === 'string' && init.body.includes('"submit_reply"')) await gate;
    return send(input, init);
  });
  return release;
}

describe('the post page', () => {
  it('keeps every Reply open beside an open reply box, and holds them while a reply is sent', async () => {
    renderWholeFeed(`/post/${node.ids.tomatoes}`);
    await screen.findByText('Mine like the sun.', undefined, LONG);

    fireEvent.click(replyButtons().post);
    await screen.findByRole('heading', { name: 'Reply to post' });
    expect([replyButtons().post.disabled, replyButtons().reply.disabled]).toEqual([false, false]);

    const release = holdReplies();
    fireEvent.change(document.getElementById('quick-reply')!, { target: { value: 'Mine by the east window.' } });
    const send = screen.getAllByRole<HTMLButtonElement>('button', { name: 'Reply' }).find((b) => b.closest('.feed-reply-composer'))!;
    fireEvent.click(send);
    await screen.findByText('Submitting reply...', undefined, LONG);
    expect([replyButtons().post.disabled, replyButtons().reply.disabled]).toEqual([true, true]);

    release();
    await screen.findByText('Mine by the east window.', undefined, LONG);
    await waitFor(() => expect(screen.queryByRole('heading', { name: 'Reply to post' })).toBeNull());
    expect([replyButtons().post.disabled, replyButtons().reply.disabled]).toEqual([false, false]);
  }, 120_000);

  it('names the private space a post sits in', async () => {
    renderWholeFeed(`/post/${node.ids.swap}`);
    await screen.findByText('Bring your spare beans.', undefined, LONG);
    await screen.findByRole('link', { name: 'in Allotment' }, LONG);
  }, 60_000);

  // Last: it stops the node.
  it('says beside the reply box that the proof could not be mined while the node is gone, and keeps the text', async () => {
    cleanup();
    renderWholeFeed(`/post/${node.ids.tomatoes}`);
    // The node goes once the page knows the identity is sponsored, as it would after a while in use.
    const sponsorship = nodeKeys.sponsorshipCheck(node.me, false).slice(0, 3);
    await waitFor(
      () => expect(getNodeQueryClient().getQueriesData({ queryKey: sponsorship }).some(([, data]) => data !== undefined)).toBe(true),
      LONG,
    );
    await screen.findByText('Mine like the sun.', undefined, LONG);
    await waitFor(() => expect(replyButtons().post).toBeTruthy(), LONG);
    fireEvent.click(replyButtons().post);
    await screen.findByRole('heading', { name: 'Reply to post' });
    fireEvent.change(document.getElementById('quick-reply')!, { target: { value: 'Kept while the node is away.' } });
    await node.qn.stop();
    fireEvent.click(screen.getAllByRole<HTMLButtonElement>('button', { name: 'Reply' }).find((b) => b.closest('.feed-reply-composer'))!);
    const alert = await screen.findByText(NODE_UNREACHABLE_TEXT, { selector: '.feed-reply-composer [role="alert"]' }, LONG);
    expect(alert).toBeTruthy();
    expect((document.getElementById('quick-reply') as HTMLTextAreaElement).value).toBe('Kept while the node is away.');
  }, 60_000);
});
