// The open server's channels, grouped by category with foldable headers,
// and the user's own area at the bottom.
import { CompactUserAvatar, useAvatarImage, useBlocklist, useSignerIdentity, useUserProfile, type CompactUserProfile } from 'korvalent-frontend';
import { useMemo, useState, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';

import { channelDisplayName, groupChannels, type Channel } from '../lib/channels';
import { NodePrivateChannelActions } from './private/NodePrivateChannelActions';
import { PrivateChannelsSection } from './private/PrivateChannelsSection';

export interface ChannelSidebarProps {
  server: { id: string; name: string };
  channels: readonly Channel[];
  activeChannelId: string | null;
  onCreateChannel(): void;
  error?: string | null;
}

export function UserArea(): ReactNode {
  const { identity } = useSignerIdentity();
  const navigate = useNavigate();
  const { profile } = useUserProfile<CompactUserProfile>(identity?.publicKey ?? null);
  const avatarId = profile?.info?.avatarUrl?.replace(/^sha256:/, '') ?? null;
  const image = useAvatarImage(avatarId);
  const name = profile?.info?.displayName || identity?.displayName || 'You';
  return (
    <div className="chat-user-area">
      {identity ? <CompactUserAvatar userId={identity.publicKey} displayName={name} imageUrl={image} size="sm" /> : <span className="chat-avatar" aria-hidden="true" />}
      <span className="chat-user-name" title={name}>
        {name}
      </span>
      <button type="button" className="kv-icon-button chat-settings-button" title="Settings" aria-label="Settings" onClick={() => navigate('/settings')}>
        ⚙
      </button>
    </div>
  );
}

export function ChannelSidebar({ server, channels, activeChannelId, onCreateChannel, error }: ChannelSidebarProps): ReactNode {
  const { isChannelBlocked } = useBlocklist();
  const [folded, setFolded] = useState<ReadonlySet<string>>(new Set());
  const groups = useMemo(() => groupChannels(channels), [channels]);
  const toggle = (cat: string) =>
    setFolded((prev) => {
      const next = new Set(prev);
      if (next.has(cat)) next.delete(cat);
      else next.add(cat);
      return next;
    });

  return (
    <aside className="chat-sidebar" aria-label="Channels">
      <header className="chat-sidebar-head">
        <h2 title={server.name}>{server.name}</h2>
        <button type="button" className="kv-icon-button" title="New post" aria-label="New post" onClick={onCreateChannel}>
          +
        </button>
      </header>
      <div className="chat-channel-groups">
        {error && (
          <p className="kv-error-text chat-sidebar-error" role="alert">
            {error}
          </p>
        )}
        {channels.length === 0 ? (
          <div className="chat-sidebar-empty">
            <p className="kv-muted">No channels yet.</p>
            <button type="button" className="kv-button" onClick={onCreateChannel}>
              Create a channel
            </button>
          </div>
        ) : (
          groups.map(([cat, list]) => (
            <section key={cat} className="chat-category">
              <button type="button" className="chat-category-head" aria-expanded={!folded.has(cat)} onClick={() => toggle(cat)}>
                <span aria-hidden="true">{folded.has(cat) ? '▸' : '▾'}</span> {cat}
              </button>
              {!folded.has(cat) && (
                <ul>
                  {list.map((c) => {
                    const classes = ['chat-channel'];
                    if (c.id === activeChannelId) classes.push('active');
                    if (c.unreadCount > 0) classes.push('unread');
                    return (
                      <li key={c.id}>
                        <Link
                          to={`/channels/${server.id}/${c.id}`}
                          className={classes.join(' ')}
                          aria-current={c.id === activeChannelId ? 'page' : undefined}
                          style={isChannelBlocked(c.id) ? { opacity: 0.4 } : undefined}
                        >
                          <span className="chat-hash" aria-hidden="true">
                            #
                          </span>
                          <span className="chat-channel-name">{channelDisplayName(c.name)}</span>
                          {c.unreadCount > 0 && (
                            <span className="chat-unread-badge" aria-label={`${c.unreadCount} unread`}>
                              {c.unreadCount}
                            </span>
                          )}
                        </Link>
                      </li>
                    );
                  })}
                </ul>
              )}
            </section>
          ))
        )}
        <NodePrivateChannelActions serverId={server.id} />
        <PrivateChannelsSection />
      </div>
      <UserArea />
    </aside>
  );
}
