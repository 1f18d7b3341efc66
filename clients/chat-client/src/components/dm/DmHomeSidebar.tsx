// The sidebar of the direct-message home: the DM panel, the new-DM dialog
// and a browser identity's private channels with their invitations, which
// must reach a user who belongs to no server yet.
import { useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { useDm } from '../../hooks/useDm';
import { UserArea } from '../ChannelSidebar';
import { PrivateChannelsSection } from '../private/PrivateChannelsSection';
import { DmPanel } from './DmPanel';
import { StartDmModal } from './StartDmModal';

export function DmHomeSidebar(): ReactNode {
  const dm = useDm();
  const navigate = useNavigate();
  const [starting, setStarting] = useState(false);
  return (
    <aside className="chat-sidebar" aria-label="Direct messages">
      <header className="chat-sidebar-head">
        <h2>Direct Messages</h2>
      </header>
      <div className="chat-channel-groups">
        <DmPanel dm={dm} onSelect={(spaceId) => navigate(`/channels/@me/${spaceId}`)} onNewDm={() => setStarting(true)} />
        <PrivateChannelsSection />
      </div>
      <UserArea />
      {starting && <StartDmModal dm={dm} onClose={() => setStarting(false)} />}
    </aside>
  );
}
