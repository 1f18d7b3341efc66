// Where a community came from, linking back to the space it grew out of.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import '../../styles/spaceview.css';

export interface GrewOutOfNoteProps {
  parentSpaceId: string;
  parentSpaceName?: string;
}

export function GrewOutOfNote({ parentSpaceId, parentSpaceName }: GrewOutOfNoteProps): ReactNode {
  return (
    <p className="forum-grew-out">
      Grew out of <Link to={`/spaces/${parentSpaceId}`}>{parentSpaceName || 'its parent space'}</Link>
    </p>
  );
}
