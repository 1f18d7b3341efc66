// The space list's tree mode: the spaces and the communities that grew out
// of them, nested as the node's lineage gives them. Blocked spaces are left
// out with everything under them; a child that names a space already on
// its path (bad data) is not drawn again, so a cycle cannot recurse.
import { spaceDescription, useBlocklist } from 'korvalent-frontend';
import { useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { communityPath, type LineageTreeNodeVM } from '../../lib/lineage';
import { formatRelativeTime } from '../../lib/time';
import '../../styles/spaces.css';

const INDENT_PX = 20;
/** Levels 0 and 1 start open; deeper ones start closed. */
const OPEN_LEVELS = 2;

function nodePath(node: LineageTreeNodeVM): string {
  return node.communityId && node.parentSpaceId
    ? communityPath(node.parentSpaceId, node.communityId)
    : `/spaces/${node.spaceId}`;
}

function CommunityBadge({ node }: { node: LineageTreeNodeVM }): ReactNode {
  const founding = node.foundingMemberCount ?? 0;
  return (
    <span className="spaces-badge" title="Community that grew out of this space">
      {node.formedAt ? `formed ${formatRelativeTime(node.formedAt)}` : 'formed community'}
      {founding > 0 && ` · ${founding} founding`}
    </span>
  );
}

interface TreeNodeProps {
  node: LineageTreeNodeVM;
  level: number;
  /** Space ids from the root down to this node's parent. */
  ancestors: ReadonlySet<string>;
  isBlocked(spaceId: string): boolean;
}

function TreeNode({ node, level, ancestors, isBlocked }: TreeNodeProps): ReactNode {
  const [expanded, setExpanded] = useState(level < OPEN_LEVELS);
  if (isBlocked(node.spaceId)) return null;
  const path = new Set(ancestors).add(node.spaceId);
  const children = node.children.filter((child) => !path.has(child.spaceId) && !isBlocked(child.spaceId));
  const count = children.length;
  return (
    <li className="spaces-tree-item">
      <div className="spaces-tree-row" style={{ paddingLeft: level * INDENT_PX }}>
        {count > 0 ? (
          <button
            type="button"
            className="spaces-tree-toggle"
            aria-label={expanded ? 'Collapse' : 'Expand'}
            title={expanded ? 'Collapse' : 'Expand'}
            aria-expanded={expanded}
            onClick={() => setExpanded((open) => !open)}
          >
            <span aria-hidden="true">{expanded ? '▾' : '▸'}</span>
          </button>
        ) : (
          <span className="spaces-tree-toggle-gap" aria-hidden="true" />
        )}
        <Link to={nodePath(node)} className="spaces-tree-link">
          <span className="spaces-tree-name">{node.name}</span>
        </Link>
        {node.communityId !== null && <CommunityBadge node={node} />}
        <span className="spaces-tree-meta">
          {count > 0 && <span>{`${count} ${count === 1 ? 'offshoot' : 'offshoots'}`}</span>}
          {node.communityId === null && node.postCount !== undefined && <span>{spaceDescription(node.postCount)}</span>}
        </span>
      </div>
      {count > 0 && expanded && (
        <ul className="spaces-tree-list">
          {children.map((child) => (
            <TreeNode key={child.spaceId} node={child} level={level + 1} ancestors={path} isBlocked={isBlocked} />
          ))}
        </ul>
      )}
    </li>
  );
}

const NO_ANCESTORS: ReadonlySet<string> = new Set();

export function SpaceLineageTree({ roots }: { roots: readonly LineageTreeNodeVM[] }): ReactNode {
  const { isSpaceBlocked } = useBlocklist();
  return (
    <nav aria-label="Space lineage" className="kv-panel spaces-tree">
      <ul className="spaces-tree-list">
        {roots
          .filter((root) => !isSpaceBlocked(root.spaceId))
          .map((root) => (
            <TreeNode key={root.spaceId} node={root} level={0} ancestors={NO_ANCESTORS} isBlocked={isSpaceBlocked} />
          ))}
      </ul>
    </nav>
  );
}
