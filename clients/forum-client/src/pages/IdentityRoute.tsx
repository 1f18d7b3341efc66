import { IdentityPage } from 'korvalent-frontend';
import type { ReactNode } from 'react';

/** "/identity": the runtime's identity page as the forum opens it. */
export function IdentityRoute(): ReactNode {
  return <IdentityPage />;
}
