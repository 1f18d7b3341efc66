// The author card keeps the DM list in step with the node while it shows,
// as every view of direct messages does: against two real stand-ins over one
// store, a conversation answered outside this page is found, and the
// card's "Message" opens it rather than asking anew.
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { KorvalentRpc, readDmRegistry, useSignerIdentity } from 'korvalent-frontend';
import { cookieCall, setEmbedded, startQnPair, type QnPair } from 'korvalent-frontend/testing';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { DM_REGISTRY_KEY } from '../hooks/useDm';
import { useMessageActionsValue } from '../hooks/useMessageActions';
import type { Message } from '../lib/messages';
import { chatWrapper, embedInShell } from '../testing/nodeMode';
import { MessageActionsContext } from './messageActions';
import { MessageItem } from './MessageItem';
import { render } from '../testing/render';

let pair: QnPair;
let rpcA: KorvalentRpc;

beforeAll(async () => {
  pair = await startQnPair();
  rpcA = new KorvalentRpc({ endpoint: pair.a.endpoint, authHeader: pair.a.authHeader });
  const infoA = await cookieCall<{ address: string }>(pair.a, 'get_identity_info', {});
  embedInShell(pair.a.endpoint, pair.a.authHeader, infoA.address);
}, 120_000);
afterAll(async () => {
  setEmbedded(false);
  await pair?.stop();
});
afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  localStorage.clear();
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

describe('the author card', () => {
  it('finds the conversation the author asked for on their node, and opens it', async () => {
    // Asked on B's node, answered on A's outside this page (another app of the suite).
    await cookieCall(pair.b, 'request_dm_managed', { recipient: pair.keyA });
    const accepted = await cookieCall<{ space_id: string }>(pair.a, 'accept_dm_managed', { requester: pair.keyB });
    const m: Message = { id: 'sha256:' + 'ef'.repeat(32), authorId: pair.keyB, content: 'Hello', createdAt: 1, status: 'sent', reactions: [], isPinned: false };
    const calls = vi.spyOn(rpcA, 'call');
    render(
      <MemoryRouter initialEntries={['/channels/s/c']}>
        <Routes>
          <Route path="*" element={<Shown m={m} />} />
        </Routes>
      </MemoryRouter>,
      { wrapper: chatWrapper(() => rpcA) },
    );
    fireEvent.click(await screen.findByRole('button', { name: /profile/i }, { timeout: 20_000 }));
    await waitFor(() => expect(readDmRegistry(DM_REGISTRY_KEY)).toMatchObject([{ otherPk: pair.keyB, status: 'active' }]), { timeout: 20_000 });
    fireEvent.click(await screen.findByRole('button', { name: /Message$/ }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe(`/channels/@me/${accepted.space_id}`), { timeout: 20_000 });
    expect(calls.mock.calls.filter(([method]) => method === 'request_dm_managed')).toEqual([]);
  }, 60_000);
});
