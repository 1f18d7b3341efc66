// The author card keeps the DM list in step with the node while it shows,
// as every view of direct messages does: against two real stand-ins over one
// store, a conversation answered outside this page is found, and the
// card's "Message" opens it rather than asking anew.
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { readDmRegistry } from 'korvalent-frontend';
import { cookieCall } from 'korvalent-frontend/testing';
import { describe, expect, it, vi } from 'vitest';

import { DM_REGISTRY_KEY } from '../hooks/useDm';
import type { Message } from '../lib/messages';
import { chatWrapper } from '../testing/nodeMode';
import { MessageInChannel } from '../testing/shownMessage';
import { standInPair } from '../testing/standIn';
import { render } from '../testing/render';

const node = standInPair({ embedA: true });

describe('the author card', () => {
  it('finds the conversation the author asked for on their node, and opens it', async () => {
    // Asked on B's node, answered on A's outside this page (another app of the suite).
    await cookieCall(node.pair.b, 'request_dm_managed', { recipient: node.pair.keyA });
    const accepted = await cookieCall<{ space_id: string }>(node.pair.a, 'accept_dm_managed', { requester: node.pair.keyB });
    const m: Message = { id: 'sha256:' + 'ef'.repeat(32), authorId: node.pair.keyB, content: 'Hello', createdAt: 1, status: 'sent', reactions: [], isPinned: false };
    const calls = vi.spyOn(node.rpcA, 'call');
    render(<MessageInChannel m={m} />, { wrapper: chatWrapper(() => node.rpcA) });
    fireEvent.click(await screen.findByRole('button', { name: /profile/i }, { timeout: 20_000 }));
    await waitFor(() => expect(readDmRegistry(DM_REGISTRY_KEY)).toMatchObject([{ otherPk: node.pair.keyB, status: 'active' }]), { timeout: 20_000 });
    fireEvent.click(await screen.findByRole('button', { name: /Message$/ }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe(`/channels/@me/${accepted.space_id}`), { timeout: 20_000 });
    expect(calls.mock.calls.filter(([method]) => method === 'request_dm_managed')).toEqual([]);
  }, 60_000);
});
