// The node's "community formed" notices: one card each until dismissed.
// A notice carries only the community's automatic name; a community that
// was given a name goes by that name wherever the space list knows it.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { useCommunityNotifications } from '../../hooks/useLineage';
import { communityPath } from '../../lib/lineage';
import '../../styles/spaces.css';

export interface CommunityFormedNotificationsProps {
  /** Community id to the name the rest of the page shows it by. */
  names?: ReadonlyMap<string, string>;
}

export function CommunityFormedNotifications({ names }: CommunityFormedNotificationsProps): ReactNode {
  const { notifications, dismiss } = useCommunityNotifications();
  if (notifications.length === 0) return null;
  return (
    <div role="status" aria-live="polite" className="spaces-notices">
      {notifications.map((notice) => {
        const to = communityPath(notice.parentSpaceId, notice.communityId);
        const founding = notice.foundingMemberCount ?? 0;
        return (
          <div key={notice.id} className="kv-panel spaces-notice">
            <div className="spaces-notice-body">
              <strong>Your group's conversations earned their own lane</strong>
              <p>
                <Link to={to}>{names?.get(notice.communityId) || notice.autoName || 'your new community'}</Link> is ready
                {founding > 0 && ` — ${founding} ${founding === 1 ? 'founding member' : 'founding members'}`}. Everyone's still welcome in both — this is a new
                home, not a move.
              </p>
            </div>
            <div className="spaces-notice-actions">
              <Link to={to} className="kv-button kv-button-primary">
                Visit community
              </Link>
              <button type="button" className="kv-button" onClick={() => dismiss(notice.id)}>
                Dismiss
              </button>
            </div>
          </div>
        );
      })}
    </div>
  );
}
