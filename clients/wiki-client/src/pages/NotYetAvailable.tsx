// Routes whose views are not part of this build yet say so, with a way back.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { EmptyState } from '../components/States';

/** `what` names the view with its verb: "Wiki search is". */
export function NotYetAvailable({ what }: { what: string }): ReactNode {
  return (
    <div className="wiki-page">
      <EmptyState title={`${what} not available yet`} hint="This part of the wiki is still being built." />
      <p className="wiki-closing">
        <Link to="/">Back to the wiki home</Link>
      </p>
    </div>
  );
}
