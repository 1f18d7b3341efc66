// The feed's settings: display preferences, the moderation lists, the
// debug panel and what this client is.
import { BlocklistManager, DebugPanel, useDialogFocus, useRpc, useToast } from 'korvalent-frontend';
import { useId, useRef, useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { HiddenSpacesManager } from '../components/HiddenSpacesManager';
import { useFeedPreferences } from '../hooks/useFeedPreferences';
import { DOCUMENTATION_URL, SOURCE_HOST_NAME, SOURCE_URL, WEBSITE_URL } from '../lib/links';
import type { FeedSettings, SortOrder } from '../lib/preferences';
import '../pages.css';

function Dialog({ title, onClose, children }: { title: string; onClose(): void; children: ReactNode }): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogFocus(true, box, { onEscape: onClose });
  return (
    <div
      className="kv-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div ref={box} className="kv-modal feed-dialog feed-dialog-wide" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="feed-dialog-head">
          <h2 id={titleId}>{title}</h2>
          <button type="button" className="feed-icon-button" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

function Toggle({
  label,
  hint,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  hint: string;
  checked: boolean;
  disabled: boolean;
  onChange(on: boolean): void;
}): ReactNode {
  const hintId = useId();
  return (
    <label className="feed-setting">
      <span className="feed-grow">
        <span className="feed-setting-name">{label}</span>
        <span id={hintId} className="feed-muted">
          {hint}
        </span>
      </span>
      <input type="checkbox" role="switch" className="feed-switch" aria-describedby={hintId} checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
    </label>
  );
}

function Entry({ icon, name, hint, onOpen }: { icon: string; name: string; hint: string; onOpen(): void }): ReactNode {
  return (
    <button type="button" className="feed-setting feed-setting-button" onClick={onOpen}>
      <span aria-hidden="true">{icon}</span>
      <span className="feed-grow">
        <span className="feed-setting-name">{name}</span>
        <span className="feed-muted">{hint}</span>
      </span>
      <span aria-hidden="true">›</span>
    </button>
  );
}

type Open = 'blocklist' | 'hidden' | 'debug' | null;

export function Settings(): ReactNode {
  const { preferences, loading, updateSettings } = useFeedPreferences();
  const toast = useToast();
  const { rpc, connected } = useRpc();
  const [open, setOpen] = useState<Open>(null);
  const close = () => setOpen(null);

  const toggle = (key: keyof Pick<FeedSettings, 'compactMode' | 'showRepliesInFeed'>) => (on: boolean) => {
    updateSettings({ [key]: on });
    toast.success('Setting updated');
  };
  const sortTo = (order: SortOrder) => {
    updateSettings({ sortOrder: order });
    toast.success(`Default sort changed to ${order}`);
  };

  return (
    <section className="feed-page feed-settings">
      <Link to="/" className="feed-back-link" aria-label="Back to feed">
        ← Back
      </Link>
      <h1>Settings</h1>

      <section className="kv-panel feed-settings-section" aria-labelledby="settings-feed">
        <h2 id="settings-feed">Feed Preferences</h2>
        <Toggle
          label="Compact Mode"
          hint="Show smaller feed cards with less whitespace"
          checked={preferences.compactMode}
          disabled={loading}
          onChange={toggle('compactMode')}
        />
        <Toggle
          label="Show Replies in Feed"
          hint="Include reply activity in your main feed"
          checked={preferences.showRepliesInFeed}
          disabled={loading}
          onChange={toggle('showRepliesInFeed')}
        />
        <div className="feed-setting">
          <span className="feed-grow">
            <span className="feed-setting-name">Default Sort Order</span>
            <span className="feed-muted">How posts are sorted when you open the feed</span>
          </span>
          <span className="feed-sort" role="group" aria-label="Default Sort Order">
            {(['recent', 'hot'] as const).map((order) => (
              <button
                key={order}
                type="button"
                className={`feed-sort-button${preferences.sortOrder === order ? ' feed-active' : ''}`}
                aria-pressed={preferences.sortOrder === order}
                disabled={loading}
                onClick={() => sortTo(order)}
              >
                {order === 'recent' ? 'Recent' : 'Hot'}
              </button>
            ))}
          </span>
        </div>
      </section>

      <section className="kv-panel feed-settings-section" aria-labelledby="settings-moderation">
        <h2 id="settings-moderation">Moderation</h2>
        <Entry icon="🚫" name="Manage Blocklist" hint="View and manage blocked users, posts, and spaces" onOpen={() => setOpen('blocklist')} />
        <Entry
          icon="🙈"
          name="Hidden Spaces"
          hint="Spaces you've hidden from Discover and your feed (right-click a space to hide it)"
          onOpen={() => setOpen('hidden')}
        />
      </section>

      <section className="kv-panel feed-settings-section" aria-labelledby="settings-developer">
        <h2 id="settings-developer">Developer</h2>
        <Entry icon="🔧" name="Debug Panel" hint="View node status, peers, and diagnostic info" onOpen={() => setOpen('debug')} />
      </section>

      <section className="kv-panel feed-settings-section feed-about" aria-labelledby="settings-about">
        <h2 id="settings-about">About</h2>
        <div className="feed-about-line">
          <span className="feed-mark" aria-hidden="true">
            🌊
          </span>
          <span>
            <strong>Korvalent Feed</strong>
            <span className="feed-muted"> Version 0.1.0</span>
          </span>
        </div>
        <p className="feed-muted">A decentralized social feed powered by the Korvalent network.</p>
        <p className="feed-about-links">
          <a href={WEBSITE_URL} target="_blank" rel="noopener noreferrer">
            Website
          </a>
          <a href={DOCUMENTATION_URL} target="_blank" rel="noopener noreferrer">
            Documentation
          </a>
          <a href={SOURCE_URL} target="_blank" rel="noopener noreferrer">
            {SOURCE_HOST_NAME}
          </a>
        </p>
      </section>

      {open === 'blocklist' && (
        <Dialog title="Blocklist Manager" onClose={close}>
          <BlocklistManager />
        </Dialog>
      )}
      {open === 'hidden' && (
        <Dialog title="Hidden Spaces" onClose={close}>
          <HiddenSpacesManager />
        </Dialog>
      )}
      {open === 'debug' && <DebugPanel rpc={rpc} connected={connected} isOpen onClose={close} />}
    </section>
  );
}
