// The home feed: one list over every followed space and user.
import type { ReactNode } from 'react';

export function Feed(): ReactNode {
  return (
    <div className="feed-page">
      <div className="feed-page-head">
        <h1>Your Feed</h1>
      </div>
    </div>
  );
}
