// Placeholder until the composer lands: the props are final.
import type { ReactNode } from 'react';

export interface ReplyComposerProps {
  threadId: string;
  /** Absent for a reply to the thread itself. */
  parentId?: string;
  onSuccess(replyId: string): void;
  onCancel?: () => void;
}

export function ReplyComposer(_props: ReplyComposerProps): ReactNode {
  return null;
}
