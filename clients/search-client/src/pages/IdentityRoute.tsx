import { IdentityPage } from 'korvalent-frontend';
import type { ReactNode } from 'react';

/** "/identity": the runtime's identity page as the search client opens it. */
export function IdentityRoute(): ReactNode {
  return <IdentityPage />;
}
