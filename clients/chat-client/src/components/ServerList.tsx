// The rail at the left edge: home, the user's servers, and the button that
// opens the space browser. A right click on a server offers leave and hide:
// a public server is left by unfollowing it; a private one by leaving its
// membership, which only an invitation undoes, so that asks first.
import { errorMessage, useSignerIdentity, useHideSpaceAction, useToast } from 'korvalent-frontend';
import { useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';

import { useFollowSpaceAction } from '../hooks/spaceMembership';
import { logger } from '../lib/logger';
import { serverColor, serverInitials, type Server } from '../lib/servers';
import { LeavePrivateServerDialog } from './LeavePrivateServerDialog';
import { SpaceBrowserModal } from './SpaceBrowserModal';

export interface ServerListProps {
  servers: readonly Server[];
  activeServerId: string | null;
  onServersChanged(): void;
}

interface Menu {
  server: Server;
  x: number;
  y: number;
}

export function ServerList({ servers, activeServerId, onServersChanged }: ServerListProps): ReactNode {
  const follow = useFollowSpaceAction();
  const hide = useHideSpaceAction();
  const { identity } = useSignerIdentity();
  const navigate = useNavigate();
  const [menu, setMenu] = useState<Menu | null>(null);
  const [browsing, setBrowsing] = useState(false);
  const [leaving, setLeaving] = useState<Server | null>(null);
  const toast = useToast();

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && close();
    window.addEventListener('click', close);
    // A right click elsewhere closes it too (one on a server opens that server's own).
    window.addEventListener('contextmenu', close);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('click', close);
      window.removeEventListener('contextmenu', close);
      window.removeEventListener('keydown', onKey);
    };
  }, [menu]);

  const left = (server: Server) => {
    onServersChanged();
    if (server.id === activeServerId) navigate('/channels/@me');
  };

  const act = async (kind: 'leave' | 'hide', server: Server) => {
    setMenu(null);
    if (kind === 'leave' && server.isPrivate) return setLeaving(server);
    if (!follow || !hide || !identity) return;
    try {
      await (kind === 'leave' ? follow(identity.publicKey, server.id, false) : hide(identity.publicKey, server.id));
    } catch (e) {
      const text = errorMessage(e, `Could not ${kind} the server`);
      logger.error(`[ServerList] ${kind} failed:`, text);
      // A private server stays where it was: say why rather than seem to do nothing.
      if (server.isPrivate) toast.error(text);
      return;
    }
    if (kind === 'leave') left(server);
    else onServersChanged();
  };

  const openMenu = (e: MouseEvent, server: Server) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ server, x: e.clientX, y: e.clientY });
  };

  return (
    <nav className="chat-rail" aria-label="Servers">
      <Link
        to="/channels/@me"
        className={`chat-rail-item chat-rail-home${activeServerId ? '' : ' active'}`}
        title="Direct Messages"
        aria-label="Home - Direct Messages"
      >
        <span aria-hidden="true">💬</span>
      </Link>
      <div className="chat-rail-separator" role="separator" />
      <div className="chat-rail-servers">
        {servers.map((s) => (
          <Link
            key={s.id}
            to={`/channels/${s.id}`}
            className={`chat-rail-item${s.id === activeServerId ? ' active' : ''}`}
            title={s.name}
            aria-label={s.name}
            aria-current={s.id === activeServerId ? 'page' : undefined}
            style={{ background: serverColor(s.id) }}
            onContextMenu={(e) => openMenu(e, s)}
          >
            {serverInitials(s.name)}
          </Link>
        ))}
      </div>
      <button type="button" className="chat-rail-item chat-rail-add" title="Join a space" aria-label="Join a space" onClick={() => setBrowsing(true)}>
        +
      </button>
      <Link to="/channels/create-private" className="chat-rail-item chat-rail-add" title="Create a private channel" aria-label="Create a private channel">
        <span aria-hidden="true">🔒</span>
      </Link>
      {menu && (
        <div className="kv-menu chat-context-menu" role="menu" style={{ left: menu.x, top: menu.y }} onClick={(e) => e.stopPropagation()}>
          <button type="button" role="menuitem" onClick={() => void act('leave', menu.server)}>
            {`👋 Leave “${menu.server.name}”`}
          </button>
          <button type="button" role="menuitem" onClick={() => void act('hide', menu.server)}>
            {`🚫 Hide “${menu.server.name}”`}
          </button>
          <p className="kv-hint">Leave removes it from your sidebar · Hide hides it everywhere (undo in feed Settings)</p>
        </div>
      )}
      {leaving && (
        <LeavePrivateServerDialog
          server={leaving}
          onClose={() => setLeaving(null)}
          onLeft={() => {
            setLeaving(null);
            left(leaving);
          }}
        />
      )}
      <SpaceBrowserModal isOpen={browsing} onClose={() => setBrowsing(false)} onChanged={onServersChanged} />
    </nav>
  );
}
