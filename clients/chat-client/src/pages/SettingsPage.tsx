// The chat's settings: the node identity's display name (only where this
// page holds the node's credential), the blocklist, the debug panel and the
// client's version.
import { BlocklistManager, DebugPanel, IDENTITY_NAME_MAX_LENGTH, useSignerIdentity, useIdentityName, useRpc } from 'korvalent-frontend';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

export const NAME_NEEDS_NODE_TEXT =
  'The display name belongs to the node\u2019s own identity. This page runs outside the desktop app with an identity of its own, so it cannot change the node\u2019s name; open Korvalent Chat from the desktop app to set it.';

const SAVED_SHOWN_MS = 2_000;

function DisplayNameSection(): ReactNode {
  const { name: stored, loading, saving, updateName } = useIdentityName();
  const [name, setName] = useState('');
  const [note, setNote] = useState<'saved' | 'failed' | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // Each answer of the node replaces what the field holds.
  useEffect(() => setName(stored ?? ''), [stored]);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const save = async () => {
    if (timer.current) clearTimeout(timer.current);
    setNote(null);
    if (await updateName(name)) {
      setNote('saved');
      timer.current = setTimeout(() => setNote(null), SAVED_SHOWN_MS);
    } else setNote('failed');
  };

  return (
    <div className="chat-settings-row">
      <input
        className="kv-input"
        aria-label="Display name"
        maxLength={IDENTITY_NAME_MAX_LENGTH}
        placeholder={loading ? 'Loading...' : 'Enter display name'}
        value={name}
        disabled={loading || saving}
        onChange={(e) => setName(e.target.value)}
      />
      <button type="button" className="kv-button kv-button-primary" disabled={loading || saving} onClick={() => void save()}>
        {saving ? 'Saving...' : 'Save'}
      </button>
      {note === 'saved' && (
        <span className="chat-saved" role="status">
          Display name saved
        </span>
      )}
      {note === 'failed' && (
        <span className="kv-error-text" role="alert">
          Failed to save
        </span>
      )}
    </div>
  );
}

export function SettingsPage(): ReactNode {
  const { rpc, connected } = useRpc();
  const { mode } = useSignerIdentity();
  const [debug, setDebug] = useState(false);
  return (
    <div className="kv-root chat-settings">
      <header className="chat-settings-head">
        <Link to="/channels/@me" className="chat-link">
          ← Back to Chat
        </Link>
        <h1>Settings</h1>
      </header>
      <section className="kv-panel">
        <h2>Display Name</h2>
        <p className="kv-hint">Set a display name that appears alongside your messages</p>
        {mode === 'node' ? <DisplayNameSection /> : <p className="kv-muted chat-name-note">{NAME_NEEDS_NODE_TEXT}</p>}
      </section>
      {/* The manager is a section of its own, under its own heading. */}
      <BlocklistManager hint="Manage users, messages, and channels you've blocked" />
      <section className="kv-panel">
        <h2>Developer</h2>
        <p className="kv-hint">Advanced tools for debugging and diagnostics</p>
        <button type="button" className="kv-button" onClick={() => setDebug(true)}>
          Open Debug Panel
        </button>
        <DebugPanel rpc={rpc} connected={connected} isOpen={debug} onClose={() => setDebug(false)} />
      </section>
      <section className="kv-panel">
        <h2>About</h2>
        <p>Korvalent Chat Client v0.1.0</p>
        <p className="kv-hint">Servers, channels and messages on the Korvalent peer-to-peer network.</p>
      </section>
    </div>
  );
}
