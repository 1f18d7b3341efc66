// The user's block list, where what was blocked from a result is taken back.
import { BlocklistManager, useSearchIdentity } from 'korvalent-frontend';
import type { ReactNode } from 'react';

export function Blocked(): ReactNode {
  const { nodeAddress } = useSearchIdentity();
  return (
    <div className="search-page search-blocked">
      <BlocklistManager nodeAddress={nodeAddress} />
    </div>
  );
}
