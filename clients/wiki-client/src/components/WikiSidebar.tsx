// The sidebar: quick links and the namespaces, collapsible.
import { useState, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';

import { namespacePath, pagesText } from '../lib/format';
import { useWikiNamespaces } from '../hooks/wikiReads';

export function WikiSidebar(): ReactNode {
  const [open, setOpen] = useState(true);
  const { pathname } = useLocation();
  const namespaces = useWikiNamespaces();
  const quick: [string, string][] = [
    ['/', 'Home'],
    ['/search', 'Search'],
  ];
  let list: ReactNode;
  // Until the node's first answer there is nothing to say "none" about.
  if (namespaces.data.length === 0 && (namespaces.loading || !namespaces.answered)) list = <p className="wiki-side-note">Loading...</p>;
  else if (namespaces.data.length === 0) list = <p className="wiki-side-note">No namespaces</p>;
  else
    list = (
      <ul>
        {namespaces.data.map((ns) => (
          <li key={ns.id}>
            <Link
              to={namespacePath(ns.id)}
              className={`wiki-side-link${pathname.includes(ns.id) ? ' wiki-active' : ''}`}
              title={ns.name}
            >
              <span className="wiki-side-name">{ns.name}</span>
              <span className="wiki-side-count" aria-label={pagesText(ns.pageCount)}>
                {ns.pageCount}
              </span>
            </Link>
          </li>
        ))}
      </ul>
    );
  return (
    <aside className={`wiki-sidebar${open ? '' : ' wiki-collapsed'}`}>
      <button
        type="button"
        className="wiki-sidebar-toggle"
        aria-label={open ? 'Close sidebar' : 'Open sidebar'}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span aria-hidden="true">☰</span>
      </button>
      {open ? (
        <nav aria-label="Wiki navigation">
          <h2>Quick Links</h2>
          <ul>
            {quick.map(([to, label]) => (
              <li key={to}>
                <Link to={to} className={`wiki-side-link${pathname === to ? ' wiki-active' : ''}`}>
                  {label}
                </Link>
              </li>
            ))}
          </ul>
          <h2>Namespaces</h2>
          {list}
        </nav>
      ) : null}
    </aside>
  );
}
