// The floating "Post" button over the feed.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

export interface CreatePostFABProps {
  to?: string;
  onClick?: () => void;
  tooltip?: string;
  visible?: boolean;
}

export function CreatePostFAB({ to = '/compose', onClick, tooltip = 'Create post', visible = true }: CreatePostFABProps): ReactNode {
  if (!visible) return null;
  const face = (
    <>
      <span aria-hidden="true">+</span> Post
    </>
  );
  return onClick ? (
    <button type="button" className="feed-fab" title={tooltip} aria-label={tooltip} onClick={onClick}>
      {face}
    </button>
  ) : (
    <Link className="feed-fab" to={to} title={tooltip} aria-label={tooltip}>
      {face}
    </Link>
  );
}
