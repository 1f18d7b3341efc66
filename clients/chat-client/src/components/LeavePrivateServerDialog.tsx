// Asks before leaving a private server, then leaves its membership on the
// node; the node's refusal (the last owner, for one) stays in the dialog.
import { BACKDROP_STYLE, spaceIdToHex, useDialogFocus, useLeaveSpace, usePrivateSpaceIdentity, useToast } from 'korvalent-frontend';
import { useRef, useState, type ReactNode } from 'react';

import { logger } from '../lib/logger';
import type { Server } from '../lib/servers';

export interface LeavePrivateServerDialogProps {
  server: Server;
  onClose(): void;
  onLeft(): void;
}

export function LeavePrivateServerDialog({ server, onClose, onLeft }: LeavePrivateServerDialogProps): ReactNode {
  const identity = usePrivateSpaceIdentity();
  const leaver = useLeaveSpace({ logger });
  const toast = useToast();
  const dialog = useRef<HTMLDivElement>(null);
  const [tried, setTried] = useState(false);
  const close = () => !leaver.leaving && onClose();
  useDialogFocus(true, dialog, { onEscape: close });

  const leave = async () => {
    setTried(true);
    if (!identity.actor) return;
    if (await leaver.leave(spaceIdToHex(server.id) ?? server.id, identity.actor)) {
      toast.success(`Left “${server.name}”`);
      onLeft();
    }
  };
  const failure = tried ? (identity.actor ? leaver.error : 'No identity available') : null;

  return (
    <div className="kv-backdrop" style={BACKDROP_STYLE} onClick={(e) => e.target === e.currentTarget && close()}>
      <div ref={dialog} className="kv-modal chat-confirm" role="alertdialog" aria-modal="true" aria-labelledby="chat-leave-title" aria-describedby="chat-leave-text">
        <h2 id="chat-leave-title">{`Leave “${server.name}”?`}</h2>
        <p id="chat-leave-text" className="kv-muted">
          You will no longer read or send its messages. Only a new invitation lets you back in.
        </p>
        {failure && (
          <p className="kv-error-text" role="alert">
            {failure}
          </p>
        )}
        <div className="kv-actions">
          <button type="button" className="kv-button" disabled={leaver.leaving} onClick={close}>
            Cancel
          </button>
          <button type="button" className="kv-button kv-button-danger" disabled={leaver.leaving} onClick={() => void leave()}>
            {leaver.leaving ? 'Leaving…' : 'Leave'}
          </button>
        </div>
      </div>
    </div>
  );
}
