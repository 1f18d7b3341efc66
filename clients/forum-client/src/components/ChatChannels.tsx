// The chat's channels where the forum meets them: named as channels, and
// opened in the chat through the shell. Alone in a browser there is no
// shell to hand over to, and the button says so instead of doing nothing.
import { requestNavigate } from 'korvalent-frontend/client';
import { useState, type ReactNode } from 'react';

import { chatChannelPath, type ChatChannel } from '../lib/channels';

export const CHAT_ALONE_TEXT = 'Chat opens from the Korvalent desktop suite.';

export function OpenInChat({ spaceId, channelId, label = 'Open in Chat' }: { spaceId: string; channelId: string; label?: string }): ReactNode {
  const [alone, setAlone] = useState(false);
  return (
    <span className="forum-open-chat">
      <button type="button" className="kv-button" onClick={() => setAlone(!requestNavigate('chat', chatChannelPath(spaceId, channelId)))}>
        {label}
      </button>
      {alone && (
        <span className="forum-muted" role="status">
          {CHAT_ALONE_TEXT}
        </span>
      )}
    </span>
  );
}

/** A space's channels, above its threads. */
export function ChatChannelList({ channels }: { channels: readonly ChatChannel[] }): ReactNode {
  if (channels.length === 0) return null;
  return (
    <section className="kv-panel forum-chat-channels" aria-labelledby="forum-chat-channels-title">
      <h2 id="forum-chat-channels-title">Chat channels</h2>
      <p className="forum-muted">
        {channels.length === 1 ? 'This space holds a channel' : `This space holds ${channels.length} channels`} of Korvalent Chat: their
        messages are read and written there.
      </p>
      <ul>
        {channels.map((channel) => (
          <li key={channel.id}>
            <span className="forum-chat-channel-name">#{channel.name}</span>
            <OpenInChat spaceId={channel.spaceId} channelId={channel.id} />
          </li>
        ))}
      </ul>
    </section>
  );
}
