// A community that grew out of a space: its name and origin, and the parent
// space's threads that moved into it, linked through the parent space.
import { useMemo, type ReactNode } from 'react';
import { Link, useParams } from 'react-router-dom';

import { GrewOutOfNote } from '../components/lineage/GrewOutOfNote';
import { LineageBreadcrumbs } from '../components/lineage/LineageBreadcrumbs';
import { ThreadList, useShownThreads, useThreadKeyboardItems } from '../components/ThreadList';
import { useThreadsByIds } from '../hooks/content';
import { useCommunity } from '../hooks/useCommunity';
import type { SpaceChildInfo } from '../lib/lineage';
import { formatRelativeTime } from '../lib/time';
import { LoadingLine, plural } from './SpaceView';
import '../styles/spaceview.css';

const NO_IDS: readonly string[] = [];

/** The line under the heading: when it formed, its founders and its threads. */
export function formationLine(community: SpaceChildInfo, nowMs: number = Date.now()): string {
  let line = community.formed_at > 0 ? `Formed ${formatRelativeTime(community.formed_at, nowMs)} · ` : '';
  line += plural(community.founding_member_count ?? 0, 'founding member', 'founding members');
  if (typeof community.thread_count === 'number') line += ` · ${plural(community.thread_count, 'thread', 'threads')}`;
  return line;
}

export function CommunityView(): ReactNode {
  const { spaceId: parentId = '', communityId = '' } = useParams();
  const read = useCommunity(parentId, communityId);
  const community = read.state === 'found' ? read.community : null;
  const ids = community?.moved_threads ?? NO_IDS;
  const { threads, loading } = useThreadsByIds(ids);
  const sorted = useMemo(() => [...threads].sort((a, b) => b.lastEngagement - a.lastEngagement), [threads]);
  const shown = useShownThreads(sorted);
  useThreadKeyboardItems(parentId, shown);

  if (read.state === 'loading') {
    return <LoadingLine text="Loading community..." />;
  }
  const parentSpace = `/spaces/${parentId}`;
  if (read.state === 'unavailable') {
    return (
      <section className="kv-panel forum-community-missing" aria-labelledby="forum-community-missing">
        <h1 id="forum-community-missing">Community not found</h1>
        <p>
          This community isn't known to your node yet — it may still be syncing. Its conversations remain fully
          available in the parent space.
        </p>
        <Link className="kv-button" to={parentSpace}>
          Open parent space
        </Link>
      </section>
    );
  }

  const { parentName } = read;
  const found = read.community;
  const name = found.full_name || found.name;
  return (
    <section className="forum-space forum-community" aria-labelledby="forum-community-title">
      {/* The parent leads the trail, so the community's own name follows it rather than the full one. */}
      <LineageBreadcrumbs
        ancestors={[{ id: parentId, name: parentName || 'parent space' }]}
        currentName={found.name || name}
      />
      <header className="forum-space-header">
        <div className="forum-space-heading">
          <h1 id="forum-community-title">{name}</h1>
          <GrewOutOfNote parentSpaceId={parentId} parentSpaceName={parentName} />
          <p className="forum-muted">{formationLine(found)}</p>
        </div>
      </header>
      {loading && threads.length === 0 && ids.length > 0 ? (
        <LoadingLine text="Loading threads..." />
      ) : sorted.length === 0 ? (
        <div className="kv-empty-state forum-space-empty">
          <p>No threads to show here yet.</p>
          <p>
            This community's conversations live in <Link to={parentSpace}>{parentName || 'the parent space'}</Link> and
            will appear here as your node syncs them.
          </p>
        </div>
      ) : (
        <ThreadList threads={sorted} spaceId={parentId} />
      )}
    </section>
  );
}
