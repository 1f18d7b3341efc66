// The space list ("/spaces"): how a user finds spaces. Notices and the
// invite box first, the newest communities, the create form, then the
// spaces themselves as a lineage tree (when the node has one) or a grid.
import {
  JoinPrivateSpace,
  useBlocklist,
  useNodeSigned,
  usePrivateSpaceIdentity,
  useSponsorship,
  type Space,
} from 'korvalent-frontend';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';

import { CommunityFormedNotifications } from '../components/lineage/CommunityFormedNotifications';
import { RecentlyFormedRail } from '../components/lineage/RecentlyFormedRail';
import { SpaceLineageTree } from '../components/lineage/SpaceLineageTree';
import { useSpaceLineageGraph } from '../hooks/useLineage';
import { useSpaces } from '../hooks/content';
import { channelNote, channelsOf, type ChannelsBySpace } from '../lib/channels';
import { useRefreshSpaceLists } from '../hooks/nodeActions';
import { parseError } from '../lib/errors';
import { CreateSpaceForm } from './SpaceListCreateForm';
import '../styles/spaces.css';

type ViewMode = 'flat' | 'tree';

function ErrorCard({ error, onRetry }: { error: string; onRetry(): void }): ReactNode {
  const parsed = parseError(error);
  return (
    <div className="kv-panel kv-error-card spaces-card-state" role="alert">
      <h2>Unable to Load Spaces</h2>
      <p>{parsed.message}</p>
      {parsed.action && <p className="forum-muted">{parsed.action}</p>}
      <div className="kv-actions">
        <button type="button" className="kv-button kv-button-primary" onClick={onRetry}>
          Try Again
        </button>
        {parsed.isAuthError && (
          <Link to="/identity" className="kv-button">
            Set Up Identity
          </Link>
        )}
      </div>
    </div>
  );
}

function SpaceGrid({ spaces, channels }: { spaces: readonly Space[]; channels: ChannelsBySpace }): ReactNode {
  return (
    <ul className="spaces-grid" aria-label="All spaces">
      {spaces.map((space) => (
        <li key={space.id}>
          <Link to={`/spaces/${space.id}`} className="kv-card spaces-card">
            <h3 className="spaces-card-name">{space.name}</h3>
            <p className="forum-muted spaces-card-description">
              {space.description}
              {channelNote(channelsOf(channels, space.id).length)}
            </p>
            <div className="spaces-figures">
              <span>
                <strong>{space.activePostCount}</strong> active
              </span>
              <span>
                <strong>{space.postCount}</strong> total
              </span>
            </div>
          </Link>
        </li>
      ))}
    </ul>
  );
}

function GettingStarted(): ReactNode {
  return (
    <section className="kv-panel spaces-getting-started" aria-labelledby="spaces-start-title">
      <h2 id="spaces-start-title">Getting Started</h2>
      <p>
        Korvalent is a decentralized discussion platform where content naturally fades unless the community engages
        with it.
      </p>
      <ul>
        <li>Browse spaces to find topics that interest you</li>
        <li>Create an identity to participate in discussions</li>
        <li>Engage with content to help it persist longer</li>
        <li>Post new threads using proof-of-work</li>
      </ul>
      <Link to="/identity" className="kv-button kv-button-primary">
        Create Your Identity
      </Link>
    </section>
  );
}

export function SpaceListPage(): ReactNode {
  const navigate = useNavigate();
  const list = useSpaces();
  const graph = useSpaceLineageGraph(list);
  const { filterBlocked } = useBlocklist();
  const { isSponsored } = useSponsorship();
  const signed = useNodeSigned();
  const privateIdentity = usePrivateSpaceIdentity();
  const [mode, setMode] = useState<ViewMode>('flat');
  const [formOpen, setFormOpen] = useState(false);
  const switchedToTree = useRef(false);

  const { spaces, loading, error, refetch } = list;
  const { lineageAvailable } = graph;
  const communityNames = useMemo(
    () => new Map(graph.recentlyFormed.map((community) => [community.communityId, community.fullName || community.name])),
    [graph.recentlyFormed],
  );
  const refreshSpaceLists = useRefreshSpaceLists();
  useEffect(() => {
    // Once per page view: the tree is the better first view when the node
    // has one, and after that the user's choice stands.
    if (lineageAvailable && !switchedToTree.current) {
      switchedToTree.current = true;
      setMode('tree');
    }
  }, [lineageAvailable]);

  const hasIdentity = signed !== null;
  const view: ViewMode = lineageAvailable ? mode : 'flat';
  // A list already shown stays while it is read again (after a space was
  // created or hidden, or on Try Again); the loading line is for the first read.
  const firstLoad = loading && spaces.length === 0;
  const showList = !firstLoad && !error && spaces.length > 0;

  return (
    <div className="spaces-page">
      <header className="spaces-head">
        <div>
          <h1>Spaces</h1>
          <p className="forum-muted">Browse discussion spaces or select one from the sidebar.</p>
        </div>
        {hasIdentity && !formOpen && isSponsored === true && (
          <button type="button" className="kv-button kv-button-primary" onClick={() => setFormOpen(true)}>
            + Create Space
          </button>
        )}
      </header>

      <CommunityFormedNotifications names={communityNames} />
      <JoinPrivateSpace mode={privateIdentity.mode} />
      <RecentlyFormedRail communities={graph.recentlyFormed} />

      {formOpen && (
        <CreateSpaceForm
          onCancel={() => setFormOpen(false)}
          onCreated={(spaceId) => {
            setFormOpen(false);
            refreshSpaceLists();
            navigate(`/spaces/${spaceId}`);
          }}
        />
      )}

      {firstLoad && (
        <p className="kv-loading spaces-loading" role="status">
          <span className="kv-spinner" aria-hidden="true" /> Loading spaces...
        </p>
      )}
      {!loading && error && <ErrorCard error={error} onRetry={refetch} />}
      {!loading && !error && spaces.length === 0 && (
        <div className="kv-empty-state spaces-card-state">
          <h2>No Spaces Yet</h2>
          <p>
            This node hasn't discovered any spaces yet.
            {hasIdentity ? ' Create a space to get started!' : ' Create an identity to get started!'}
          </p>
        </div>
      )}

      {showList && lineageAvailable && (
        <div className="kv-tabs" role="tablist" aria-label="Space view">
          {(
            [
              ['tree', 'Lineage tree'],
              ['flat', 'All spaces'],
            ] as const
          ).map(([name, label]) => (
            <button
              key={name}
              type="button"
              role="tab"
              className="kv-tab"
              aria-selected={view === name}
              onClick={() => setMode(name)}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      {showList &&
        (view === 'tree' ? (
          <SpaceLineageTree roots={graph.roots} />
        ) : (
          <SpaceGrid spaces={filterBlocked(spaces, 'space')} channels={list.channels} />
        ))}

      {!hasIdentity && <GettingStarted />}
    </div>
  );
}
