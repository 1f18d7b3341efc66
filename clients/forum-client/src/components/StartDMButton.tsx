// Placeholder until the direct-message hand-off lands: the props are final.
import type { ReactNode } from 'react';

export interface StartDMButtonProps {
  recipientPk: string;
  recipientName?: string;
  variant?: 'primary' | 'secondary' | 'ghost';
  size?: 'sm' | 'md';
  showIcon?: boolean;
}

export function StartDMButton(_props: StartDMButtonProps): ReactNode {
  return null;
}
