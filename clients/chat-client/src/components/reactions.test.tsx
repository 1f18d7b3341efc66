// Reactions against the real stand-in: a reaction picked on a message is
// mined, signed and sent with the emoji's code and shows on its badge at
// once; an emoji the node does not know sends nothing.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useSignerIdentity } from 'korvalent-frontend';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { useMessageReactions } from '../hooks/useMessageReactions';
import { useReact } from '../hooks/useReact';
import { logger } from '../lib/logger';
import { chatWrapper } from '../testing/nodeMode';
import { GENERAL_POST, generalReplies, standIn } from '../testing/standIn';
import { MessageReactions } from './MessageReactions';
import { render, renderHook } from '../testing/render';

let hello: string;
let other: string;
const node = standIn({
  fixture: {
    spaces: [{ name: 'Lobby' }],
    posts: [GENERAL_POST],
    replies: [
      { ref: 'hello', parent: 'general', author: 'node', body: 'Hello' },
      { ref: 'other', parent: 'general', author: 'node', body: 'Other' },
    ],
  },
  ready: async ({ rpc }) => {
    const replies = await generalReplies(rpc);
    hello = replies.find((r) => r.body === 'Hello')!.content_id;
    other = replies.find((r) => r.body === 'Other')!.content_id;
  },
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
    const calls = vi.spyOn(node.rpc, 'call');
    render(<Item id={hello} />, { wrapper: chatWrapper(() => node.rpc) });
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
    expect((await node.rpc.call('get_reactions', { content_id: hello })).reactions.map((r) => [r.reaction_type, r.count])).toEqual([[7, 1]]);
  }, 60_000);

  it('logs a failed read of the counts under its own tag', async () => {
    const warn = vi.spyOn(logger, 'warn');
    renderHook(() => useMessageReactions('not-a-content-id'), { wrapper: chatWrapper(() => node.rpc) });
    await waitFor(() => expect(warn.mock.calls.some(([tag]) => tag === '[Reactions] lookup failed:')).toBe(true), { timeout: 20_000 });
  }, 60_000);

  it('does nothing with an emoji outside the node\u2019s eight', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const { result } = renderHook(() => ({ ...useReact(), who: useSignerIdentity() }), { wrapper: chatWrapper(() => node.rpc) });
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
