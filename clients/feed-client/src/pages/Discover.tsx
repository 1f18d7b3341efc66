// "/discover": the social spaces the node knows, suggested and followed, and
// the active authors of recent content; one search serves both tabs. Also
// where this client keeps its private-space list and invite-code box.
import {
  JoinPrivateSpace,
  PrivateSpaceList,
  truncateKey,
  useIdentityContext,
  usePrivateSpaceIdentity,
  useToast,
  userIdKey,
  type Space,
  type UserInfo,
} from 'korvalent-frontend';
import { useMemo, useState, type ComponentType, type MouseEvent, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { FollowButton } from '../components/FollowButton';
import { SpaceContextMenu } from '../components/SpaceContextMenu';
import { useActiveAuthors } from '../hooks/useActiveAuthors';
import { useKnownUsers } from '../hooks/useKnownUsers';
import { useFeedPreferences, useFollowSpace, useFollowUser } from '../hooks/useFeedPreferences';
import { useSpaces } from '../hooks/nodeReads';
import { pluralise } from '../lib/postView';
import { authorName, matches, secondsAgo, type ActiveAuthor } from '../lib/social';
import '../social.css';

/** The dialog that creates a public space, when the client has one to offer. */
export interface CreateSpaceDialogProps {
  onClose(): void;
  onCreated?: (spaceId: string) => void;
}

export interface DiscoverProps {
  createSpaceDialog?: ComponentType<CreateSpaceDialogProps>;
}

function EmptyState({ icon, title, text }: { icon: string; title: string; text: string }): ReactNode {
  return (
    <div className="kv-card feed-discover-state">
      <span className="feed-discover-icon" aria-hidden="true">
        {icon}
      </span>
      <strong>{title}</strong>
      <p className="feed-muted">{text}</p>
    </div>
  );
}

function Loading({ text }: { text: string }): ReactNode {
  return (
    <div className="feed-discover-state" role="status">
      <span className="kv-spinner" aria-hidden="true" /> <span className="feed-muted">{text}</span>
    </div>
  );
}

function SpaceCard({ space, onMenu }: { space: Space; onMenu(space: Space, e: MouseEvent): void }): ReactNode {
  const follow = useFollowSpace(space.id);
  const name = space.name || `${space.id.slice(0, 12)}...`;
  const last = space.lastActivity ?? 0;
  return (
    <article className="kv-card feed-discover-card" onContextMenu={(e) => onMenu(space, e)}>
      <div className="feed-discover-card-head">
        <span className="feed-social-avatar" aria-hidden="true">
          #
        </span>
        <Link to={`/space/${space.id}`} title={name}>
          {name}
        </Link>
      </div>
      <div className="feed-discover-stats feed-muted">
        <span>{pluralise(space.postCount, 'post', 'posts')}</span>
        <span>{last > 0 ? `Last active ${secondsAgo(last)}` : 'No recent activity'}</span>
      </div>
      <CardFollow follow={follow} />
    </article>
  );
}

/** A tab's list that failed to load, with its retry. */
function LoadFailed({ what, onRetry }: { what: string; onRetry: () => void }): ReactNode {
  return (
    <div className="kv-card feed-discover-state" role="alert">
      <strong>{`Failed to load ${what}`}</strong>
      <div>
        <button type="button" className="kv-button" onClick={onRetry}>
          Retry
        </button>
      </div>
    </div>
  );
}

type FollowState = Pick<ReturnType<typeof useFollowUser>, 'isFollowing' | 'isMuted' | 'loading' | 'toggle' | 'toggleMute'>;

/** A card's follow control, over what a follow hook knows. */
function CardFollow({ follow }: { follow: FollowState }): ReactNode {
  return (
    <FollowButton
      size="small"
      isFollowing={follow.isFollowing}
      isMuted={follow.isMuted}
      loading={follow.loading}
      onToggleFollow={follow.toggle}
      onToggleMute={follow.toggleMute}
    />
  );
}

/** A person's card: avatar, name to the profile, what the list knows of them, and follow. */
function PersonCard({ userId, name, children }: { userId: string; name: string; children?: ReactNode }): ReactNode {
  const follow = useFollowUser(userId);
  return (
    <article className="kv-card feed-discover-card">
      <div className="feed-discover-card-head">
        <span className="feed-social-avatar" aria-hidden="true">
          {name.slice(0, 2).toUpperCase()}
        </span>
        <Link to={`/profile/${userId}`} title={userId}>
          {name}
        </Link>
      </div>
      {children}
      <CardFollow follow={follow} />
    </article>
  );
}

function KnownUserCard({ user }: { user: UserInfo }): ReactNode {
  return (
    <PersonCard userId={user.identityId} name={user.displayName || truncateKey(user.identityId)}>
      {user.bio && <p className="feed-muted">{user.bio}</p>}
    </PersonCard>
  );
}

function UserCard({ author }: { author: ActiveAuthor }): ReactNode {
  return (
    <PersonCard userId={author.userPk} name={authorName(author)}>
      <div className="feed-discover-stats feed-muted">
        <span>{pluralise(author.postCount, 'recent post', 'recent posts')}</span>
        <span>{pluralise(author.spaceCount, 'space', 'spaces')}</span>
        <span>Active {secondsAgo(author.lastActive)}</span>
      </div>
    </PersonCard>
  );
}

function SpacesTab({ query }: { query: string }): ReactNode {
  const { spaces, loading, error, refetch } = useSpaces();
  const { isFollowingSpace } = useFeedPreferences();
  const [menu, setMenu] = useState<{ space: Space; x: number; y: number } | null>(null);
  const openMenu = (space: Space, e: MouseEvent) => {
    e.preventDefault();
    setMenu({ space, x: e.clientX, y: e.clientY });
  };
  const matching = useMemo(
    () => spaces.filter((s) => matches(query, s.name, s.id)).sort((a, b) => b.postCount - a.postCount),
    [spaces, query],
  );
  if (loading && spaces.length === 0) return <Loading text="Loading spaces..." />;
  const suggested = matching.filter((s) => !isFollowingSpace(s.id));
  const followed = matching.filter((s) => isFollowingSpace(s.id));
  const grid = (list: Space[]) => (
    <div className="feed-discover-grid">
      {list.map((s) => (
        <SpaceCard key={s.id} space={s} onMenu={openMenu} />
      ))}
    </div>
  );
  return (
    <>
      {/* Read again (a retry, a space just made), the list stays under the line that says so. */}
      {loading && <Loading text="Loading spaces..." />}
      {error && <LoadFailed what="spaces" onRetry={refetch} />}
      {!error && spaces.length === 0 && <EmptyState icon="📡" title="No spaces found" text="There are no spaces on the network yet." />}
      {spaces.length > 0 && matching.length === 0 && (
        <EmptyState icon="🔍" title="No matches" text={`No spaces match "${query}"`} />
      )}
      {suggested.length > 0 && (
        <section aria-label="Suggested Spaces">
          <h2>Suggested Spaces</h2>
          {grid(suggested)}
        </section>
      )}
      {followed.length > 0 && (
        <section aria-label="Following">
          <h2>Following ({followed.length})</h2>
          {grid(followed)}
        </section>
      )}
      {menu && (
        <SpaceContextMenu
          spaceId={menu.space.id}
          spaceName={menu.space.name}
          position={{ x: menu.x, y: menu.y }}
          onClose={() => setMenu(null)}
          onHidden={() => refetch()}
        />
      )}
    </>
  );
}

function UsersTab({ query }: { query: string }): ReactNode {
  const { identity } = useIdentityContext();
  const { preferences } = useFeedPreferences();
  const { spaces } = useSpaces();
  const sources = useMemo(() => {
    const followed = preferences.followedSpaces.filter((s) => s.id && !s.muted).map((s) => s.id);
    if (followed.length > 0) return followed;
    return [...spaces].sort((a, b) => b.postCount - a.postCount).slice(0, 5).map((s) => s.id);
  }, [preferences.followedSpaces, spaces]);
  // The content lists authors by address; the comparison reduces either form to the key.
  const own = identity?.address || identity?.publicKey || null;
  const { authors, loading, error, refetch } = useActiveAuthors(sources, own);
  const known = useKnownUsers();
  const matching = authors.filter((a) => matches(query, a.userPk, a.displayName));
  const others = useMemo(() => {
    const listed = new Set([...authors.map((a) => userIdKey(a.userPk)), ...(own ? [userIdKey(own)] : [])]);
    return known.users.filter((u) => !listed.has(userIdKey(u.identityId)));
  }, [authors, known.users, own]);
  const otherMatching = others.filter((u) => matches(query, u.identityId, u.displayName));
  if (loading || (known.loading && others.length === 0)) return <Loading text="Loading users..." />;
  if (error) return <LoadFailed what="users" onRetry={refetch} />;
  if (authors.length === 0 && others.length === 0)
    return (
      <EmptyState
        icon="👥"
        title="No users to show"
        text="Users appear here once there is recent activity in spaces. Follow spaces to see their active authors."
      />
    );
  if (matching.length === 0 && otherMatching.length === 0)
    return <EmptyState icon="🔍" title="No matches" text={`No users match "${query}"`} />;
  return (
    <>
      {matching.length > 0 && (
        <section aria-label="Active Authors">
          <h2>Active Authors</h2>
          <div className="feed-discover-grid">
            {matching.map((a) => (
              <UserCard key={a.userPk} author={a} />
            ))}
          </div>
        </section>
      )}
      {otherMatching.length > 0 && (
        <section aria-label="Users">
          <h2>{matching.length > 0 ? 'More Users' : 'Users'}</h2>
          <div className="feed-discover-grid">
            {otherMatching.map((u) => (
              <KnownUserCard key={u.identityId} user={u} />
            ))}
          </div>
        </section>
      )}
    </>
  );
}

export function Discover({ createSpaceDialog: CreateSpaceDialog }: DiscoverProps): ReactNode {
  const [query, setQuery] = useState('');
  const [tab, setTab] = useState<'spaces' | 'users'>('spaces');
  const [creating, setCreating] = useState(false);
  const privateIdentity = usePrivateSpaceIdentity();
  const { isFollowingSpace, followSpace, unfollowSpace } = useFeedPreferences();
  const toast = useToast();
  const { refetch } = useSpaces();
  return (
    <div className="feed-page feed-social">
      <div className="feed-page-head">
        <h1>Discover</h1>
        {CreateSpaceDialog && (
          <button type="button" className="kv-button kv-button-primary" onClick={() => setCreating(true)}>
            + Create Space
          </button>
        )}
      </div>
      <p className="feed-muted">Find spaces and users to follow</p>
      <input
        type="search"
        className="kv-input feed-discover-search"
        placeholder="Search spaces and users..."
        aria-label="Search spaces and users..."
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <div className="kv-tabs feed-discover-tabs" role="tablist">
        {(['spaces', 'users'] as const).map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={tab === t}
            className="kv-tab"
            onClick={() => setTab(t)}
          >
            {t === 'spaces' ? 'Spaces' : 'Users'}
          </button>
        ))}
      </div>
      {/* The private-space tools are about spaces: the Users tab shows people alone. */}
      {tab === 'spaces' && (
        <div className="feed-discover-extras">
          <PrivateSpaceList
            identity={privateIdentity}
            follows={{
              isFollowing: isFollowingSpace,
              toggleFollow: (id, name) => (isFollowingSpace(id) ? unfollowSpace(id) : followSpace(id, name)),
            }}
          />
          <JoinPrivateSpace mode={privateIdentity.mode} notify={(text, kind) => (kind === 'error' ? toast.error(text) : toast.success(text))} />
        </div>
      )}
      {tab === 'spaces' ? <SpacesTab query={query} /> : <UsersTab query={query} />}
      {creating && CreateSpaceDialog && (
        <CreateSpaceDialog
          onClose={() => setCreating(false)}
          onCreated={() => {
            setCreating(false);
            refetch();
          }}
        />
      )}
    </div>
  );
}
