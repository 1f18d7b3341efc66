// Direct messages against two real stand-ins over one store in node mode,
// where a start the node refuses is reported as refused and records nothing.
import { act, screen, within } from '@testing-library/react';
import { readDmRegistry, useSignerIdentity } from 'korvalent-frontend';
import { cookieCall, initWasmForNode } from 'korvalent-frontend/testing';
import { describe, expect, it, vi } from 'vitest';

import { DmPanel } from '../components/dm/DmPanel';
import { chatWrapper } from '../testing/nodeMode';
import { connect, embedOnA, standInPair } from '../testing/standIn';
import { DM_REGISTRY_KEY, useDm, type DmOutcome } from './useDm';
import { NODE_UNREACHABLE, useDmConversation } from './useDmConversation';
import { render, renderHook } from '../testing/render';

const node = standInPair({ ready: initWasmForNode });
// The conversation the requester's request became, once accepted.
let acceptedSpace = '';

function RequesterPanel() {
  const dm = useDm();
  return <DmPanel dm={dm} onSelect={() => {}} onNewDm={() => {}} />;
}

describe('node mode', () => {
  it('reports the node\u2019s refusal of a start and records nothing; a start it takes is listed as sent, and the other side sees it to accept', async () => {
    await embedOnA(node.pair);
    const { result } = renderHook(() => ({ dm: useDm({ sync: false }), id: useSignerIdentity() }), { wrapper: chatWrapper(() => node.rpcA) });
    await vi.waitFor(() => expect(result.current.id.identity?.publicKey).toBe(node.pair.keyA), { timeout: 30_000 });

    // Oneself: the node refuses it, the refusal is the node's own text, and nothing is kept.
    let refused: DmOutcome | undefined;
    await act(async () => {
      refused = await result.current.dm.sendRequest(node.pair.keyA);
    });
    expect(refused).toMatchObject({ ok: false });
    expect((refused as { error: string }).error).toMatch(/self/i);
    expect(readDmRegistry(DM_REGISTRY_KEY)).toEqual([]);

    let started: DmOutcome | undefined;
    await act(async () => {
      started = await result.current.dm.sendRequest(node.pair.keyB);
    });
    expect(started).toMatchObject({ ok: true });
    expect(readDmRegistry(DM_REGISTRY_KEY)).toMatchObject([{ otherPk: node.pair.keyB, status: 'pending_sent', unreadCount: 0 }]);
    // Asking again is refused by the node while the first request waits.
    let again: DmOutcome | undefined;
    await act(async () => {
      again = await result.current.dm.sendRequest(node.pair.keyB);
    });
    expect(again).toMatchObject({ ok: false, error: expect.stringMatching(/pending/) });

    const listed = await cookieCall<{ conversations: { other: string; direction: string; status: string }[] }>(node.pair.b, 'list_dm_conversations', { user: node.pair.keyB });
    expect(listed.conversations).toEqual([expect.objectContaining({ other: node.pair.keyA, direction: 'received', status: 'pending' })]);
  });

  it('shows the requester its request as pending until the other side accepts it, then as a conversation', async () => {
    await embedOnA(node.pair);
    render(<RequesterPanel />, { wrapper: chatWrapper(() => node.rpcA) });
    const row = () => screen.getAllByRole('button').find((b) => b.classList.contains('chat-dm-open'));
    await vi.waitFor(() => expect(row()?.textContent).toContain('Pending'), { timeout: 30_000 });

    // The request of the test before, accepted on B's side; the sync finds it.
    acceptedSpace = (await cookieCall<{ space_id: string }>(node.pair.b, 'accept_dm_managed', { requester: node.pair.keyA })).space_id;
    await vi.waitFor(() => expect(row()?.textContent).not.toContain('Pending'), { timeout: 30_000 });
    expect(within(row()!).queryByText(/Pending/)).toBeNull();
  }, 90_000);

  it('keeps a message whose send failed while the node was down, says so, and sends it on Retry', async () => {
    const accepted = { space_id: acceptedSpace };
    await embedOnA(node.pair);
    let rpc = node.rpcA;
    const { result, rerender } = renderHook(() => useDmConversation(accepted.space_id), { wrapper: chatWrapper(() => rpc) });
    await vi.waitFor(() => expect(result.current.loaded && result.current.usable).toBe(true), { timeout: 60_000 });
    // The thread is made on the first read; a send needs it.
    await vi.waitFor(async () => expect((await node.rpcA.call('list_space_content', { space_id: accepted.space_id, limit: 10 })).items.length).toBeGreaterThan(0), {
      timeout: 60_000,
    });
    let cleared = false;
    await node.pair.a.restart(async () => {
      await act(() => result.current.send('kept while the node is down', () => (cleared = true)));
    });
    const kept = result.current.messages.find((m) => m.text === 'kept while the node is down');
    expect(kept).toMatchObject({ pending: false, failed: NODE_UNREACHABLE });
    // The entry says it; no notice besides, which would lie over the newest messages.
    expect(document.body.textContent).not.toContain(NODE_UNREACHABLE);
    expect(cleared).toBe(true);

    // The node is back, with a new cookie: the shell hands the page it.
    rpc = connect(node.pair.a);
    rerender();
    await act(() => result.current.retry(kept!.id));
    const sent = result.current.messages.find((m) => m.text === 'kept while the node is down');
    expect(sent).toMatchObject({ pending: false });
    expect(sent!.failed).toBeUndefined();
    expect(sent!.id).toMatch(/^sha256:/);
  }, 180_000);
});
