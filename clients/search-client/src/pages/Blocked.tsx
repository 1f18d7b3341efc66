// The user's block list, where what was blocked from a result is taken back.
import { BlocklistManager, useNodeModeIdentity } from 'korvalent-frontend';
import type { ReactNode } from 'react';

export function Blocked(): ReactNode {
  const { nodeAddress } = useNodeModeIdentity();
  return (
    <div className="search-page search-blocked">
      <BlocklistManager nodeAddress={nodeAddress} />
    </div>
  );
}
