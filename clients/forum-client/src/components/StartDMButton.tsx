// The forum's "Message": the runtime's button, the node's refusals in the
// forum's own words.
import { StartDMButton as SharedStartDMButton, type StartDMButtonProps } from 'korvalent-frontend';
import type { ReactNode } from 'react';

import { formatErrorMessage } from '../lib/errors';

export { BAD_DM_SPACE, NOT_CONNECTED_DM, NOT_SPONSORED_DM, SELF_DM } from 'korvalent-frontend';

export function StartDMButton(props: Omit<StartDMButtonProps, 'formatError'>): ReactNode {
  return <SharedStartDMButton {...props} formatError={formatErrorMessage} />;
}
