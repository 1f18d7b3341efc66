// The pointer above a thread that grew into a community of its own: the
// thread still lives in this space, and the community is one click away.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { communityPath } from '../../lib/lineage';
import '../../styles/spaceview.css';

export interface MovedThreadBannerProps {
  parentSpaceId: string;
  communityId: string;
  communityName?: string;
}

export function MovedThreadBanner({ parentSpaceId, communityId, communityName }: MovedThreadBannerProps): ReactNode {
  return (
    <Link className="forum-moved-banner" to={communityPath(parentSpaceId, communityId)}>
      <span>
        This conversation grew into its own space
        {communityName ? (
          <>
            {' · '}
            <strong>{communityName}</strong>
          </>
        ) : null}
        {' — it lives on here too, and now has a dedicated home'}
      </span>
      <span className="forum-moved-arrow" aria-hidden="true">
        →
      </span>
    </Link>
  );
}
