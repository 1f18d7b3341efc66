// The question a composer asks about an image over the node's size limit:
// compress it, or leave it out. Each client words the size in its own way.
import { useRef, type ReactNode } from 'react';

import { useDialogFocus } from './useDialogFocus';

export interface ImageCompressionPromptProps {
  /** The id of the dialog's title, which names the dialog. */
  titleId: string;
  /** The client's text about the image's size. */
  children: ReactNode;
  compressing: boolean;
  onCancel(): void;
  onCompress(): void;
  /** The client's classes of the dialog box and of its button row. */
  className?: string;
  actionsClassName?: string;
}

export function ImageCompressionPrompt({
  titleId,
  children,
  compressing,
  onCancel,
  onCompress,
  className,
  actionsClassName,
}: ImageCompressionPromptProps): ReactNode {
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(true, dialog, { onEscape: compressing ? undefined : onCancel });
  return (
    <div className="kv-backdrop">
      <div ref={dialog} className={className ? `kv-modal ${className}` : 'kv-modal'} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>Image too large</h2>
        {children}
        <div className={actionsClassName}>
          <button type="button" className="kv-button" disabled={compressing} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="kv-button kv-button-primary" disabled={compressing} onClick={onCompress}>
            {compressing ? 'Compressing...' : 'Compress & Upload'}
          </button>
        </div>
      </div>
    </div>
  );
}
