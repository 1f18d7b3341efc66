// A message's item against the real stand-in: the report tells what the
// node answered (a refusal is never "submitted"), and the user's own
// messages offer neither block nor report.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { KorvalentRpc, useSignerIdentity } from 'korvalent-frontend';
import { cookieCall, setEmbedded, startQn, type RunningNode } from 'korvalent-frontend/testing';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { DM_REGISTRY_KEY } from '../hooks/useDm';
import { useMessageActionsValue } from '../hooks/useMessageActions';
import type { Message } from '../lib/messages';
import { chatWrapper, embedInShell } from '../testing/nodeMode';
import { MessageActionsContext } from './messageActions';
import { MessageItem } from './MessageItem';
import { render } from '../testing/render';

const OTHER = 'ab'.repeat(32);
let qn: RunningNode;
let rpc: KorvalentRpc;
let theirs: string;
let nodeKey: string;

beforeAll(async () => {
  qn = await startQn({
    fixture: {
      spaces: [{ name: 'Lobby' }],
      posts: [{ ref: 'general', space: 'Lobby', author: 'node', title: 'general', body: '', created_at: 1700000000 }],
      replies: [{ ref: 'ad', parent: 'general', author: OTHER, body: 'Cheap watches here' }],
    },
  });
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  const info = await cookieCall<{ address: string; public_key: string }>(qn, 'get_identity_info', {});
  nodeKey = info.public_key;
  const lobby = (await rpc.call('list_spaces', { limit: 100 })).spaces.find((s) => s.name === 'Lobby')!.space_id;
  const general = (await rpc.call('list_space_posts', { space_id: lobby, limit: 10 })).items.find((i) => i.title === 'general')!.content_id;
  theirs = (await rpc.call('get_replies', { content_id: general })).replies.find((r) => r.author_id === OTHER)!.content_id;
  embedInShell(qn.endpoint, qn.authHeader, info.address);
}, 120_000);
afterAll(async () => {
  setEmbedded(false);
  await qn?.stop();
});
afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  localStorage.clear();
});

const message = (id: string, authorId: string, content: string): Message => ({
  id,
  authorId,
  content,
  createdAt: Math.floor(Date.now() / 1000),
  status: 'sent',
  reactions: [],
  isPinned: false,
});

function Shown({ m }: { m: Message }) {
  const actions = useMessageActionsValue({ messages: [m], onReply: () => {} });
  const { identity } = useSignerIdentity();
  const { pathname } = useLocation();
  if (!identity) return null;
  return (
    <MessageActionsContext.Provider value={actions}>
      <p data-testid="where">{pathname}</p>
      <MessageItem message={m} compact={false} />
    </MessageActionsContext.Provider>
  );
}

function Item({ m }: { m: Message }) {
  return (
    <MemoryRouter initialEntries={['/channels/s/c']}>
      <Routes>
        <Route path="*" element={<Shown m={m} />} />
      </Routes>
    </MemoryRouter>
  );
}

describe('reporting a message', () => {
  it.each([
    ['a message the node holds', () => theirs, 'Report Submitted', 'Report submitted to the network'],
    ['a message the node does not know', () => 'sha256:' + 'cd'.repeat(32), 'Failed to submit report', null],
  ])('%s: the dialog shows the node\u2019s answer', async (_, id, shown, notice) => {
    const calls = vi.spyOn(rpc, 'call');
    render(<Item m={message(id(), OTHER, 'Cheap watches here')} />, { wrapper: chatWrapper(() => rpc) });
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
    render(<Item m={message(theirs, nodeKey, 'Mine')} />, { wrapper: chatWrapper(() => rpc) });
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
    render(<Item m={message(theirs, OTHER, 'Hello')} />, { wrapper: chatWrapper(() => rpc) });
    fireEvent.click(await screen.findByRole('button', { name: /profile/i }, { timeout: 20_000 }));
    fireEvent.click(await screen.findByRole('button', { name: /Message$/ }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/channels/@me/dm-known'), { timeout: 20_000 });
  }, 60_000);
});
