import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { pagePath } from '../lib/format';

export type PageTab = 'read' | 'edit' | 'history' | 'discuss';

const TABS: readonly { tab: PageTab; label: string; suffix: string }[] = [
  { tab: 'read', label: 'Read', suffix: '' },
  { tab: 'edit', label: 'Edit', suffix: '/edit' },
  { tab: 'history', label: 'History', suffix: '/history' },
  { tab: 'discuss', label: 'Discuss', suffix: '/discuss' },
];

export function PageTabs({ namespaceId, pageId, active }: { namespaceId: string; pageId: string; active: PageTab }): ReactNode {
  const base = pagePath(namespaceId, pageId);
  return (
    <nav className="wiki-tabs" aria-label="Page">
      {TABS.map(({ tab, label, suffix }) => (
        <Link key={tab} to={base + suffix} className={tab === active ? 'wiki-tab wiki-tab-active' : 'wiki-tab'} aria-current={tab === active ? 'page' : undefined}>
          {label}
        </Link>
      ))}
    </nav>
  );
}
