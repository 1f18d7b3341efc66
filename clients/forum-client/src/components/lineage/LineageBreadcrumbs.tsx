// The path from the root space down to the current one.
import { Fragment, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import '../../styles/spaceview.css';

export interface LineageAncestor {
  id: string;
  name: string;
}

export interface LineageBreadcrumbsProps {
  /** Root first. */
  ancestors: readonly LineageAncestor[];
  currentName: string;
}

export function LineageBreadcrumbs({ ancestors, currentName }: LineageBreadcrumbsProps): ReactNode {
  if (ancestors.length === 0) return null;
  return (
    <nav className="forum-breadcrumbs" aria-label="Space lineage">
      {ancestors.map((ancestor) => (
        <Fragment key={ancestor.id}>
          <Link to={`/spaces/${ancestor.id}`}>{ancestor.name}</Link>
          <span className="forum-breadcrumb-sep" aria-hidden="true">
            /
          </span>
        </Fragment>
      ))}
      <span aria-current="page">{currentName}</span>
    </nav>
  );
}
