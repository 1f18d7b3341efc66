// In node mode, inside one of the node identity's private servers: the
// invite dialog, which asks the node for an invite code to hand on.
import { InviteModal, sameSpaceId, useSignerIdentity, usePrivateSpaceIdentity, usePrivateSpaces, useToast } from 'korvalent-frontend';
import { useState, type ReactNode } from 'react';

import { logger } from '../../lib/logger';

export function NodePrivateChannelActions({ serverId }: { serverId: string }): ReactNode {
  const { mode, identity: chatIdentity } = useSignerIdentity();
  const identity = usePrivateSpaceIdentity();
  const spaces = usePrivateSpaces(mode === 'node' ? chatIdentity?.publicKey : null, { logger });
  const toast = useToast();
  const [open, setOpen] = useState(false);
  if (mode !== 'node') return null;
  const space = spaces.spaces.find((s) => sameSpaceId(s.spaceId, serverId) || sameSpaceId(s.spaceIdBech32, serverId));
  if (!space) return null;
  return (
    <>
      <button type="button" className="kv-button chat-node-invite" onClick={() => setOpen(true)}>
        Invite to this channel
      </button>
      {open && (
        <InviteModal
          identity={identity}
          isOpen
          onClose={() => setOpen(false)}
          spaceId={space.spaceId}
          spaceIdHex={space.spaceId}
          spaceName={space.name || space.spaceIdBech32}
          notify={(text, kind) => (kind === 'error' ? toast.error(text) : toast.success(text))}
        />
      )}
    </>
  );
}
