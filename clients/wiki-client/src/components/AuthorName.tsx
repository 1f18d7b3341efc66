// An author as people know them: the profile name where the node has one,
// else the shortened address; the whole address in the tooltip either way.
import { useDisplayName } from 'korvalent-frontend';
import type { ReactNode } from 'react';

import { shortAddress } from '../lib/format';

export function AuthorName({ id, name, head = 8 }: { id: string; name?: string | null; head?: 8 | 10 }): ReactNode {
  const { displayName, isResolved } = useDisplayName(id || null, name);
  if (isResolved) return <span title={id}>{displayName}</span>;
  return (
    <span className="kv-mono" title={id}>
      {shortAddress(id, head)}
    </span>
  );
}
