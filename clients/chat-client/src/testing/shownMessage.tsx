// A message's item as a channel's route shows it, for tests: with the
// channel's actions, once the identity is known, beside the route's path.
import { useSignerIdentity } from 'korvalent-frontend';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';

import { MessageActionsContext } from '../components/messageActions';
import { MessageItem } from '../components/MessageItem';
import { useMessageActionsValue } from '../hooks/useMessageActions';
import type { Message } from '../lib/messages';

/** A message as the channel lists it, sent now. */
export const message = (id: string, authorId: string, content: string): Message => ({
  id,
  authorId,
  content,
  createdAt: Math.floor(Date.now() / 1000),
  status: 'sent',
  reactions: [],
  isPinned: false,
});

function Shown({ m }: { m: Message }): ReactNode {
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

/** The item in a channel's route; `where` names the path it moves to. */
export function MessageInChannel({ m }: { m: Message }): ReactNode {
  return (
    <MemoryRouter initialEntries={['/channels/s/c']}>
      <Routes>
        <Route path="*" element={<Shown m={m} />} />
      </Routes>
    </MemoryRouter>
  );
}
