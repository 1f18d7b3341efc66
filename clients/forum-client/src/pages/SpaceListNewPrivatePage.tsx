// "/spaces/new/private": the runtime's create page, acting as the node identity.
import { CreatePrivateSpace, usePrivateSpaceIdentity } from 'korvalent-frontend';
import type { ReactNode } from 'react';

import '../styles/spaces.css';

export function NewPrivateSpacePage(): ReactNode {
  return (
    <div className="spaces-private-create">
      <CreatePrivateSpace identity={usePrivateSpaceIdentity()} />
    </div>
  );
}
