// "/settings": the forum's preferences, remembered passphrases, the
// blocklist and the node's diagnostics. Every preference is stored the
// moment it changes; the two destructive actions ask first, in the page.
import {
  BlocklistManager,
  clearDecryptedMediaCache,
  DebugPanel,
  errorMessage,
  useDialogFocus,
  usePassphraseStore,
  useRpc,
  type PassphraseStore,
} from 'korvalent-frontend';
import { useId, useRef, useState, type FormEvent, type ReactNode } from 'react';

import { usePreferences, type ThreadOrdering } from '../providers/PreferencesProvider';
import '../styles/settings.css';

const ORDERINGS: ReadonlyArray<{ value: ThreadOrdering; label: string }> = [
  { value: 'newest', label: 'Newest' },
  { value: 'oldest', label: 'Oldest' },
  { value: 'replies', label: 'Most Replies' },
  { value: 'active', label: 'Most Active' },
];
const PAGE_SIZES = [10, 25, 50, 100] as const;
const STORAGE_MIN_MB = 100;
const STORAGE_MAX_MB = 2_000;
const STORAGE_STEP_MB = 100;

const SHORTCUTS: ReadonlyArray<{ keys: string[]; label: string }> = [
  { keys: ['j', 'k'], label: 'Navigate up/down' },
  { keys: ['Enter'], label: 'Open selected' },
  { keys: ['n'], label: 'New thread' },
  { keys: ['r'], label: 'Reply' },
  { keys: ['/'], label: 'Focus search' },
];

export const CLEAR_PASSPHRASES_QUESTION = 'Clear all stored passphrases? This will also clear any cached decrypted images.';
export const RESET_QUESTION = 'Reset all settings to defaults?';

interface Question {
  text: string;
  confirmLabel: string;
  onConfirm(): void;
}

function ConfirmDialog({ question, onClose }: { question: Question; onClose(): void }): ReactNode {
  const dialog = useRef<HTMLDivElement>(null);
  const textId = useId();
  useDialogFocus(true, dialog, { onEscape: onClose });
  return (
    <div className="kv-backdrop" role="presentation" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialog} className="kv-modal forum-settings-dialog" role="alertdialog" aria-modal="true" aria-labelledby={textId}>
        <p id={textId}>{question.text}</p>
        <div className="forum-settings-actions">
          <button type="button" className="kv-button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="kv-button kv-button-danger"
            onClick={() => {
              onClose();
              question.onConfirm();
            }}
          >
            {question.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

function Setting({ label, hint, htmlFor, children }: { label: string; hint: string; htmlFor?: string; children: ReactNode }): ReactNode {
  return (
    <div className="forum-setting">
      <div className="forum-setting-text">
        {htmlFor ? (
          <label htmlFor={htmlFor} className="forum-setting-label">
            {label}
          </label>
        ) : (
          <span className="forum-setting-label">{label}</span>
        )}
        <span className="kv-hint">{hint}</span>
      </div>
      <div className="forum-setting-control">{children}</div>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }): ReactNode {
  const id = useId();
  return (
    <section className="kv-panel forum-settings-section" aria-labelledby={id}>
      <h2 id={id}>{title}</h2>
      {children}
    </section>
  );
}

function DefaultPassphrase({ store, onError }: { store: PassphraseStore; onError(message: string | null): void }): ReactNode {
  const [shown, setShown] = useState(false);
  const [input, setInput] = useState('');
  const id = useId();
  const saved = store.defaultPassphrase;
  const trimmed = input.trim();

  const failed = (what: string) => (e: unknown) => onError(`${what}: ${errorMessage(e, String(e))}`);
  const save = (event: FormEvent) => {
    event.preventDefault();
    if (!trimmed) return;
    onError(null);
    setInput('');
    store.setDefaultPassphrase(trimmed).catch(failed('The passphrase was not saved'));
  };

  return (
    <Setting label="Default Passphrase" hint="Auto-try this passphrase when viewing encrypted content." htmlFor={id}>
      {saved !== null ? (
        <div className="forum-settings-inline">
          <input id={id} type={shown ? 'text' : 'password'} value={saved} readOnly className="kv-input forum-settings-field" />
          <button type="button" className="kv-button" onClick={() => setShown((s) => !s)}>
            {shown ? 'Hide' : 'Show'}
          </button>
          <button
            type="button"
            className="kv-button kv-button-danger"
            onClick={() => {
              setShown(false);
              onError(null);
              store.setDefaultPassphrase(null).catch(failed('The passphrase was not cleared'));
            }}
          >
            Clear
          </button>
        </div>
      ) : (
        <form className="forum-settings-inline" onSubmit={save}>
          <input
            id={id}
            type="password"
            value={input}
            onChange={(e) => setInput(e.target.value)}
            placeholder="Enter passphrase..."
            autoComplete="off"
            className="kv-input forum-settings-field"
          />
          <button type="submit" className="kv-button kv-button-primary" disabled={!trimmed}>
            Save
          </button>
        </form>
      )}
    </Setting>
  );
}

export interface SettingsPageProps {
  /** Default: the page's store. */
  passphraseStore?: PassphraseStore;
}

export function SettingsPage({ passphraseStore }: SettingsPageProps): ReactNode {
  const { preferences, updatePreference, resetToDefaults } = usePreferences();
  const store = usePassphraseStore(passphraseStore);
  const { rpc, connected } = useRpc();
  const [question, setQuestion] = useState<Question | null>(null);
  const [passphraseError, setPassphraseError] = useState<string | null>(null);
  const orderingId = useId();
  const pageSizeId = useId();
  const storageId = useId();

  const clearAll = () =>
    setQuestion({
      text: CLEAR_PASSPHRASES_QUESTION,
      confirmLabel: 'Clear All',
      onConfirm: () => {
        setPassphraseError(null);
        store
          .clearAll()
          .then(() => clearDecryptedMediaCache())
          .catch((e: unknown) => setPassphraseError(`The passphrases were not cleared: ${errorMessage(e, String(e))}`));
      },
    });
  const reset = () => setQuestion({ text: RESET_QUESTION, confirmLabel: 'Reset to Defaults', onConfirm: resetToDefaults });

  return (
    <div className="forum-settings">
      <h1 id="forum-page-title">Settings</h1>

      <Section title="Display">
        <Setting label="Default Thread Ordering" hint="How threads are sorted by default when viewing a space." htmlFor={orderingId}>
          <select
            id={orderingId}
            value={preferences.threadOrdering}
            onChange={(e) => updatePreference('threadOrdering', e.target.value as ThreadOrdering)}
          >
            {ORDERINGS.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </Setting>
        <Setting label="Threads Per Page" hint="Number of threads to display per page." htmlFor={pageSizeId}>
          <select
            id={pageSizeId}
            value={preferences.threadsPerPage}
            onChange={(e) => updatePreference('threadsPerPage', Number(e.target.value))}
          >
            {PAGE_SIZES.map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
          </select>
        </Setting>
      </Section>

      <Section title="Encryption">
        <DefaultPassphrase store={store} onError={setPassphraseError} />
        <Setting label="Clear All Passphrases" hint="Remove all stored passphrases (default and per-post).">
          <button type="button" className="kv-button kv-button-danger" onClick={clearAll}>
            Clear All
          </button>
        </Setting>
        {passphraseError && (
          <p className="kv-error-text" role="alert">
            {passphraseError}
          </p>
        )}
      </Section>

      <Section title="Storage">
        <Setting label="Storage Target (MB)" hint="Maximum storage to use for caching content locally." htmlFor={storageId}>
          <div className="forum-settings-inline">
            <input
              id={storageId}
              type="range"
              min={STORAGE_MIN_MB}
              max={STORAGE_MAX_MB}
              step={STORAGE_STEP_MB}
              value={preferences.storageTargetMB}
              onChange={(e) => updatePreference('storageTargetMB', Number(e.target.value))}
            />
            <output htmlFor={storageId} className="forum-settings-value">{`${preferences.storageTargetMB} MB`}</output>
          </div>
        </Setting>
      </Section>

      <Section title="Keyboard Shortcuts">
        <p>
          Press <kbd>?</kbd> anywhere to view all keyboard shortcuts.
        </p>
        <dl className="forum-settings-shortcuts">
          {SHORTCUTS.map((s) => (
            <div key={s.label}>
              <dt>
                {s.keys.map((k, i) => (
                  <span key={k}>
                    {i > 0 && ' / '}
                    <kbd>{k}</kbd>
                  </span>
                ))}
              </dt>
              <dd>{s.label}</dd>
            </div>
          ))}
        </dl>
      </Section>

      <Section title="Blocklist">
        <p className="kv-muted">Manage your blocked users, posts, spaces, and replies.</p>
        <BlocklistManager />
      </Section>

      <Section title="Node & Network">
        <p className="kv-muted">Debug information about the node connection and network status.</p>
        <DebugPanel rpc={rpc} connected={connected} />
      </Section>

      <Section title="Reset">
        <div className="forum-setting">
          <p className="kv-muted forum-setting-text">Reset all settings to their default values.</p>
          <button type="button" className="kv-button kv-button-danger" onClick={reset}>
            Reset to Defaults
          </button>
        </div>
      </Section>

      {question && <ConfirmDialog question={question} onClose={() => setQuestion(null)} />}
    </div>
  );
}
