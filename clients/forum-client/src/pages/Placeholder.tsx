// The pages that are not built yet: a clear state in the layout, naming
// what the route is for, never a blank region.
import type { ReactNode } from 'react';
import { Link, useLocation, useParams, useSearchParams } from 'react-router-dom';

const PARAM_LABELS: Readonly<Record<string, string>> = {
  spaceId: 'Space',
  threadId: 'Thread',
  replyId: 'Reply',
  communityId: 'Community',
  userPk: 'Key',
};

export interface PlaceholderProps {
  title: string;
  description: string;
}

export function Placeholder({ title, description }: PlaceholderProps): ReactNode {
  const params = useParams();
  const [search] = useSearchParams();
  const details = Object.entries(params).filter((entry): entry is [string, string] => typeof entry[1] === 'string');
  const query = search.get('q');
  const { pathname } = useLocation();
  return (
    <section className="kv-panel forum-placeholder" aria-labelledby="forum-page-title">
      <h1 id="forum-page-title">{title}</h1>
      <p>{description}</p>
      {(details.length > 0 || query) && (
        <dl className="forum-placeholder-details">
          {details.map(([key, value]) => (
            <div key={key}>
              <dt>{PARAM_LABELS[key] ?? key}</dt>
              <dd>
                <code>{value}</code>
              </dd>
            </div>
          ))}
          {query && (
            <div>
              <dt>Query</dt>
              <dd>
                <code>{query}</code>
              </dd>
            </div>
          )}
        </dl>
      )}
      <p className="forum-muted">This page is coming in a later version of the forum.</p>
      {pathname !== '/spaces' && (
        <Link to="/spaces" className="kv-button">
          Back to spaces
        </Link>
      )}
    </section>
  );
}
