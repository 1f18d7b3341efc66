// A message's item against the real stand-in: the report tells what the
// node answered (a refusal is never "submitted"), and the user's own
// messages offer neither block nor report.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { DM_REGISTRY_KEY } from '../hooks/useDm';
import { chatWrapper } from '../testing/nodeMode';
import { message, MessageInChannel } from '../testing/shownMessage';
import { GENERAL_POST, generalReplies, standIn } from '../testing/standIn';
import { render } from '../testing/render';

const OTHER = 'ab'.repeat(32);
let theirs: string;
const node = standIn({
  fixture: {
    spaces: [{ name: 'Lobby' }],
    posts: [GENERAL_POST],
    replies: [{ ref: 'ad', parent: 'general', author: OTHER, body: 'Cheap watches here' }],
  },
  ready: async ({ rpc }) => {
    theirs = (await generalReplies(rpc)).find((r) => r.author_id === OTHER)!.content_id;
  },
});

describe('reporting a message', () => {
  it.each([
    ['a message the node holds', () => theirs, 'Report Submitted', 'Report submitted to the network'],
    ['a message the node does not know', () => 'sha256:' + 'cd'.repeat(32), 'Failed to submit report', null],
  ])('%s: the dialog shows the node\u2019s answer', async (_, id, shown, notice) => {
    const calls = vi.spyOn(node.rpc, 'call');
    render(<MessageInChannel m={message(id(), OTHER, 'Cheap watches here')} />, { wrapper: chatWrapper(() => node.rpc) });
    fireEvent.click(await screen.findByRole('button', { name: 'Report message' }, { timeout: 20_000 }));
    fireEvent.click(screen.getByLabelText(/Advertising/));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Report' })));
    await screen.findByText(shown, undefined, { timeout: 30_000 });
    expect(calls.mock.calls.filter(([m]) => m === 'submit_spam_attestation')).toHaveLength(1);
    if (notice) expect(document.body.textContent).toContain(notice);
    else {
      expect(screen.queryByText('Report Submitted')).toBeNull();
      expect(document.body.textContent).not.toContain('Report submitted to the network');
    }
  }, 60_000);

  it('offers reply on the user\u2019s own message, but neither block nor report', async () => {
    render(<MessageInChannel m={message(theirs, node.publicKey, 'Mine')} />, { wrapper: chatWrapper(() => node.rpc) });
    await screen.findByRole('button', { name: 'Reply to message' }, { timeout: 20_000 });
    expect(screen.queryByRole('button', { name: 'Report message' })).toBeNull();
    await waitFor(() => expect(screen.getByRole('toolbar', { name: 'Message actions' }).textContent).not.toMatch(/block/i));
  }, 60_000);
});

describe("the author card's Message", () => {
  it('opens the conversation the chat already holds with that author', async () => {
    localStorage.setItem(
      DM_REGISTRY_KEY,
      JSON.stringify([{ otherPk: OTHER.toUpperCase(), spaceId: 'dm-known', status: 'active', createdAt: 1, unreadCount: 0 }]),
    );
    render(<MessageInChannel m={message(theirs, OTHER, 'Hello')} />, { wrapper: chatWrapper(() => node.rpc) });
    fireEvent.click(await screen.findByRole('button', { name: /profile/i }, { timeout: 20_000 }));
    fireEvent.click(await screen.findByRole('button', { name: /Message$/ }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/channels/@me/dm-known'), { timeout: 20_000 });
  }, 60_000);
});
