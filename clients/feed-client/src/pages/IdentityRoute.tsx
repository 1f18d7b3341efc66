import { IdentityPage } from 'korvalent-frontend';
import type { ReactNode } from 'react';

import { FEED_INVITE_SLOT } from '../components/InviteRedemption';

/** "/identity": the runtime's identity page with the feed's invite field. */
export function IdentityRoute(): ReactNode {
  return <IdentityPage invite={FEED_INVITE_SLOT} />;
}
