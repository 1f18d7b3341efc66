// The main pane of the direct-message home, and so what a new identity
// meets first: where to go from here (the spaces to join, a direct message,
// a private channel of one's own) as buttons, since below the narrow
// breakpoint the sidebar that lists conversations is folded away.
import { useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { SpaceBrowserModal } from '../SpaceBrowserModal';
import { StartDmModal } from './StartDmModal';

export const DM_HOME_WIDE_TEXT = 'Pick a conversation from the sidebar, or start a new one with “+ New DM”.';
export const DM_HOME_NARROW_TEXT = 'Open ☰ to see your conversations and servers, or start from here.';
export const FIRST_RUN_TEXT = 'You are not in any space yet. Join one, message someone, or start a private channel of your own.';

export interface DmHomeProps {
  /** The user belongs to no server yet. */
  firstRun: boolean;
  onServersChanged(): void;
}

export function DmHome({ firstRun, onServersChanged }: DmHomeProps): ReactNode {
  const [browsing, setBrowsing] = useState(false);
  const [starting, setStarting] = useState(false);
  return (
    <div className="chat-placeholder chat-home">
      <h2>{firstRun ? 'Welcome to Korvalent Chat' : 'Direct Messages'}</h2>
      {firstRun ? (
        <p className="kv-muted">{FIRST_RUN_TEXT}</p>
      ) : (
        <>
          <p className="kv-muted chat-wide-only">{DM_HOME_WIDE_TEXT}</p>
          <p className="kv-muted chat-narrow-only">{DM_HOME_NARROW_TEXT}</p>
        </>
      )}
      <div className="chat-home-actions">
        <button type="button" className="kv-button kv-button-primary" onClick={() => setBrowsing(true)}>
          Browse spaces
        </button>
        <button type="button" className="kv-button" onClick={() => setStarting(true)}>
          Start a DM
        </button>
        <Link className="kv-button" to="/channels/create-private">
          Create a private channel
        </Link>
      </div>
      <SpaceBrowserModal isOpen={browsing} onClose={() => setBrowsing(false)} onChanged={onServersChanged} />
      {starting && <StartDmModal onClose={() => setStarting(false)} />}
    </div>
  );
}
