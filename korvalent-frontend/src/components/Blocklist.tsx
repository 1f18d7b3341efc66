// The block button on items and the settings page's list of blocked content.
import { type ReactNode, useEffect, useRef, useState } from 'react';

import { type BlockType, formatBlockedId } from '../blocklist/blocklist';
import { useBlocklist, type UseBlocklistOptions } from '../hooks/useBlocklist';
import { Icon } from './icons';

export interface BlockButtonProps extends UseBlocklistOptions {
  id: string;
  type: BlockType;
  authorId?: string;
  variant?: 'icon' | 'text' | 'menu-item';
  /**
   * Told after each block or unblock made through this button (the search
   * client's notice): `blocked` is the state asked for, `saved` whether
   * storage kept it (when not, nothing changed).
   */
  onChange?: (change: BlockChange) => void;
}

export interface BlockChange {
  id: string;
  type: BlockType;
  blocked: boolean;
  saved: boolean;
}

export function BlockButton({ id, type, authorId, variant = 'icon', nodeAddress, onChange }: BlockButtonProps): ReactNode {
  const blocklist = useBlocklist({ nodeAddress });
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  const label = blocklist.options.labels[type] ?? type;

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (holder.current && !holder.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const itemBlocked = blocklist.isBlocked(id, type);
  const authorBlocked = authorId ? blocklist.isUserBlocked(authorId) : false;
  const entries = (
    <>
      <button
        type="button"
        role="menuitem"
        onClick={(event) => {
          event.stopPropagation();
          const saved = itemBlocked ? blocklist.unblock(id, type) : blocklist.block(id, type);
          setOpen(false);
          onChange?.({ id, type, blocked: !itemBlocked, saved });
        }}
      >
        {(itemBlocked ? 'Unblock this ' : 'Block this ') + label}
      </button>
      {authorId ? (
        <button
          type="button"
          role="menuitem"
          onClick={(event) => {
            event.stopPropagation();
            const saved = authorBlocked ? blocklist.unblock(authorId, 'user') : blocklist.block(authorId, 'user');
            setOpen(false);
            onChange?.({ id: authorId, type: 'user', blocked: !authorBlocked, saved });
          }}
        >
          {authorBlocked ? 'Unblock this user' : 'Block this user'}
        </button>
      ) : null}
    </>
  );
  if (variant === 'menu-item') return entries;

  return (
    <span ref={holder} className="kv-menu-anchor">
      {variant === 'icon' ? (
        <button
          type="button"
          className="kv-icon-button"
          title="Block options"
          aria-label="Block options"
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={(event) => {
            event.stopPropagation();
            setOpen((o) => !o);
          }}
        >
          <Icon name="block" />
        </button>
      ) : (
        <button
          type="button"
          className="kv-button"
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={(event) => {
            event.stopPropagation();
            setOpen((o) => !o);
          }}
        >
          Block
        </button>
      )}
      {open ? (
        <div className="kv-menu kv-menu-right" role="menu">
          {entries}
        </div>
      ) : null}
    </span>
  );
}

export interface BlocklistManagerProps extends UseBlocklistOptions {
  /** The platform's confirmation box (feed, chat); replaced in tests. */
  confirm?: (message: string) => boolean;
  /** A line under the heading, for a settings page that names the section's purpose. */
  hint?: string;
}

const CLEAR_QUESTION = 'Are you sure you want to unblock all content?';

export function BlocklistManager({ confirm = (m) => window.confirm(m), hint, nodeAddress }: BlocklistManagerProps): ReactNode {
  const blocklist = useBlocklist({ nodeAddress });
  const { kinds, idFormat, emptyHint, asksInPage, emptyIcon } = blocklist.options;
  const [tab, setTab] = useState(0);
  const [asking, setAsking] = useState(false);
  const total = kinds.reduce((n, k) => n + blocklist.getBlocked(k.type).length, 0);

  const clearAll = () => {
    if (asksInPage) setAsking(true);
    else if (confirm(CLEAR_QUESTION)) blocklist.clearAll();
  };

  const kind = kinds[tab] ?? kinds[0]!;
  const entries = blocklist.getBlocked(kind.type);
  return (
    <section className="kv-panel">
      <h2>Blocked Content</h2>
      {hint && <p className="kv-hint">{hint}</p>}
      <p className="kv-muted">Content you&apos;ve blocked is hidden from your view. It still exists on the network.</p>
      {total === 0 ? (
        <div className="kv-empty">
          <Icon name={emptyIcon} size={32} />
          <p>You haven&apos;t blocked anything yet.</p>
          <p className="kv-hint">{emptyHint}</p>
        </div>
      ) : (
        <>
          <div className="kv-tabs" role="tablist">
            {kinds.map((k, i) => {
              const n = blocklist.getBlocked(k.type).length;
              return (
                <button
                  key={k.type}
                  type="button"
                  role="tab"
                  className="kv-tab"
                  aria-selected={i === tab}
                  onClick={() => setTab(i)}
                >
                  {k.tab}
                  {n > 0 ? <span className="kv-count">{n}</span> : null}
                </button>
              );
            })}
          </div>
          <div role="tabpanel">
            {entries.length === 0 ? (
              <p className="kv-empty">{`No blocked ${kind.list}.`}</p>
            ) : (
              entries.map((entry) => (
                <div className="kv-row" key={entry.id}>
                  <div className="kv-grow">
                    <div className="kv-mono" title={entry.id}>
                      {formatBlockedId(entry.id, kind.type, idFormat)}
                    </div>
                    <div className="kv-hint">{`Blocked ${new Date(entry.blockedAt).toLocaleDateString()}`}</div>
                    {entry.reason ? <div className="kv-hint">{entry.reason}</div> : null}
                  </div>
                  <button type="button" className="kv-button" onClick={() => blocklist.unblock(entry.id, kind.type)}>
                    Unblock
                  </button>
                </div>
              ))
            )}
          </div>
          <p>
            <button type="button" className="kv-button kv-button-danger" onClick={clearAll}>
              Clear All Blocks
            </button>
          </p>
        </>
      )}
      {asking ? (
        <div className="kv-backdrop" onClick={() => setAsking(false)}>
          <div className="kv-modal" role="dialog" aria-modal="true" onClick={(e) => e.stopPropagation()}>
            <p>{CLEAR_QUESTION}</p>
            <button
              type="button"
              className="kv-button kv-button-danger"
              onClick={() => {
                blocklist.clearAll();
                setAsking(false);
              }}
            >
              Yes, Unblock All
            </button>{' '}
            <button type="button" className="kv-button" onClick={() => setAsking(false)}>
              Cancel
            </button>
          </div>
        </div>
      ) : null}
    </section>
  );
}
