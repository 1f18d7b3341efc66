// The communities the node formed most recently, newest first, as a rail
// of cards above the space list; a community whose parent space the user
// blocked is left out.
import { useBlocklist } from 'korvalent-frontend';
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { communityPath, type RecentCommunity } from '../../lib/lineage';
import { formatRelativeTime } from '../../lib/time';
import '../../styles/spaces.css';

const RAIL_SIZE = 8;

export function RecentlyFormedRail({ communities }: { communities: readonly RecentCommunity[] }): ReactNode {
  const { isSpaceBlocked } = useBlocklist();
  const shown = communities
    .filter((community) => !(community.parentSpaceId && isSpaceBlocked(community.parentSpaceId)))
    .slice(0, RAIL_SIZE);
  if (shown.length === 0) return null;
  return (
    <section className="spaces-rail" aria-labelledby="spaces-rail-title">
      <h2 id="spaces-rail-title">New communities</h2>
      <p className="forum-muted">Groups whose conversations recently earned their own lane</p>
      <ul className="spaces-rail-list">
        {shown.map((community) => (
          <li key={community.communityId}>
            <Link
              className="kv-card spaces-rail-card"
              to={
                community.parentSpaceId
                  ? communityPath(community.parentSpaceId, community.communityId)
                  : `/spaces/${community.spaceId}`
              }
            >
              <span className="spaces-badge">
                {community.formedAt ? `formed ${formatRelativeTime(community.formedAt)}` : 'new'}
              </span>
              <strong className="spaces-rail-name">{community.fullName || community.name}</strong>
              {community.parentName && <span className="forum-muted">from {community.parentName}</span>}
              {community.foundingMemberCount > 0 && (
                <span className="forum-muted">
                  {community.foundingMemberCount} {community.foundingMemberCount === 1 ? 'founding member' : 'founding members'}
                </span>
              )}
            </Link>
          </li>
        ))}
      </ul>
    </section>
  );
}
