// Keeps the DM registry in step with the node while the view that renders
// it is shown (the author card: its "Message" then finds a conversation the
// node already holds).
import type { ReactNode } from 'react';

import { useDm } from '../../hooks/useDm';

export function DmSync(): ReactNode {
  useDm();
  return null;
}
