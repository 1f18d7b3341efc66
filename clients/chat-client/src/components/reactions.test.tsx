// Reactions against the real stand-in: a reaction picked on a message is
// mined, signed and sent with the emoji's code and shows on its badge at
// once; an emoji the node does not know sends nothing.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { KorvalentRpc, useSignerIdentity } from 'korvalent-frontend';
import { cookieCall, setEmbedded, startQn, type RunningNode } from 'korvalent-frontend/testing';
import { useState } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { useMessageReactions } from '../hooks/useMessageReactions';
import { useReact } from '../hooks/useReact';
import { logger } from '../lib/logger';
import { chatWrapper, embedInShell } from '../testing/nodeMode';
import { MessageReactions } from './MessageReactions';
import { render, renderHook } from '../testing/render';

let qn: RunningNode;
let rpc: KorvalentRpc;
let hello: string;
let other: string;

beforeAll(async () => {
  qn = await startQn({
    fixture: {
      spaces: [{ name: 'Lobby' }],
      posts: [{ ref: 'general', space: 'Lobby', author: 'node', title: 'general', body: '', created_at: 1700000000 }],
      replies: [
        { ref: 'hello', parent: 'general', author: 'node', body: 'Hello' },
        { ref: 'other', parent: 'general', author: 'node', body: 'Other' },
      ],
    },
  });
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  const info = await cookieCall<{ address: string }>(qn, 'get_identity_info', {});
  const lobby = (await rpc.call('list_spaces', { limit: 100 })).spaces.find((s) => s.name === 'Lobby')!.space_id;
  const general = (await rpc.call('list_space_posts', { space_id: lobby, limit: 10 })).items.find((i) => i.title === 'general')!.content_id;
  const replies = (await rpc.call('get_replies', { content_id: general })).replies;
  hello = replies.find((r) => r.body === 'Hello')!.content_id;
  other = replies.find((r) => r.body === 'Other')!.content_id;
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

function Item({ id }: { id: string }) {
  const { react } = useReact();
  const { identity } = useSignerIdentity();
  const [picking, setPicking] = useState(false);
  return (
    <>
      {identity && <span data-testid="identity" />}
      <MessageReactions messageId={id} onReact={react} picking={picking} onPicking={setPicking} />
    </>
  );
}

describe('reactions on a message', () => {
  it('sends the picked emoji\u2019s code and shows its badge once the node counts it', async () => {
    const calls = vi.spyOn(rpc, 'call');
    render(<Item id={hello} />, { wrapper: chatWrapper(() => rpc) });
    await screen.findByTestId('identity', {}, { timeout: 20_000 });
    fireEvent.click(screen.getByRole('button', { name: 'Add reaction' }));
    expect(screen.getAllByRole('menuitem').map((b) => b.getAttribute('aria-label'))).toEqual(
      ['❤️', '👍', '👎', '😂', '🤔', '🤯', '🔥', '🏊'].map((e) => `React with ${e}`),
    );
    fireEvent.click(screen.getByRole('menuitem', { name: 'React with 🔥' }));
    await waitFor(() => expect(screen.getByRole('button', { name: '🔥 reaction, 1 person' })).toBeTruthy(), { timeout: 30_000 });
    const sent = calls.mock.calls.filter(([m]) => m === 'submit_engagement').map(([, p]) => (p as { emoji?: unknown }).emoji);
    expect(sent).toEqual([7]);
    expect(document.body.textContent).toContain('Reaction added!');
    expect((await rpc.call('get_reactions', { content_id: hello })).reactions.map((r) => [r.reaction_type, r.count])).toEqual([[7, 1]]);
  }, 60_000);

  it('logs a failed read of the counts under its own tag', async () => {
    const warn = vi.spyOn(logger, 'warn');
    renderHook(() => useMessageReactions('not-a-content-id'), { wrapper: chatWrapper(() => rpc) });
    await waitFor(() => expect(warn.mock.calls.some(([tag]) => tag === '[Reactions] lookup failed:')).toBe(true), { timeout: 20_000 });
  }, 60_000);

  it('does nothing with an emoji outside the node\u2019s eight', async () => {
    const calls = vi.spyOn(rpc, 'call');
    const { result } = renderHook(() => ({ ...useReact(), who: useSignerIdentity() }), { wrapper: chatWrapper(() => rpc) });
    await waitFor(() => expect(result.current.who.identity).toBeTruthy(), { timeout: 20_000 });
    let done: boolean | undefined;
    await act(async () => {
      done = await result.current.react(other, '🦄');
    });
    expect(done).toBe(false);
    expect(document.body.textContent).not.toContain('Identity required');
    expect(calls.mock.calls.filter(([m]) => m === 'submit_engagement')).toEqual([]);
  }, 60_000);
});
