// The sidebar of the direct-message home: the DM panel and the new-DM dialog.
import { useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { useDm } from '../../hooks/useDm';
import { UserArea } from '../ChannelSidebar';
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
      </div>
      <UserArea />
      {starting && <StartDmModal dm={dm} onClose={() => setStarting(false)} />}
    </aside>
  );
}
