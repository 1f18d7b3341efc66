// The right end of the host-backed status bar: the last failure's warning
// mark and the node controls' menu.
import { type KeyboardEvent as ReactKeyboardEvent, type ReactNode, useEffect, useRef, useState } from 'react';

import type { HostNodeStatus } from '../hooks/useHostNodeStatus';

const RESTART_TEXT = 'Restart requires re-entering password. Please restart the app.';
const ENABLED_ITEMS = '[role="menuitem"]:not(:disabled)';

export function HostNodeControls({ node, documentationUrl }: { node: HostNodeStatus; documentationUrl: string }): ReactNode {
  const { status, error, stopping } = node;
  const [menu, setMenu] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menuBox = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menu) return;
    menuBox.current?.querySelector<HTMLButtonElement>(ENABLED_ITEMS)?.focus();
    const onPress = (e: MouseEvent) => {
      const t = e.target as Node;
      if (!menuBox.current?.contains(t) && !button.current?.contains(t)) setMenu(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menu]);

  const onMenuKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const items = [...(menuBox.current?.querySelectorAll<HTMLButtonElement>(ENABLED_ITEMS) ?? [])];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    const go = (i: number) => items[(i + items.length) % items.length]?.focus();
    if (e.key === 'ArrowDown') go(at + 1);
    else if (e.key === 'ArrowUp') go(at - 1);
    else if (e.key === 'Home') go(0);
    else if (e.key === 'End') go(items.length - 1);
    else if (e.key === 'Tab') setMenu(false);
    else if (e.key === 'Escape') {
      setMenu(false);
      button.current?.focus();
    } else return;
    if (e.key !== 'Tab') e.preventDefault();
  };

  return (
    <>
      <span className="kv-push" />
      {error ? (
        <span className="kv-warn" title={error} aria-label={`Warning: ${error}`}>
          ⚠
        </span>
      ) : null}
      <button
        ref={button}
        type="button"
        className="kv-icon-button"
        aria-label="Node controls"
        aria-haspopup="menu"
        aria-expanded={menu}
        onClick={() => setMenu((m) => !m)}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' || e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            setMenu(true);
          }
        }}
      >
        ⚙
      </button>
      {menu ? (
        <div ref={menuBox} className="kv-menu kv-status-menu" role="menu" aria-label="Node control options" onKeyDown={onMenuKey}>
          {status?.running ? (
            <>
              <button type="button" role="menuitem" disabled={stopping} onClick={() => void node.stop(() => setMenu(false))}>
                {stopping ? 'Stopping...' : 'Stop Node'}
              </button>
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  node.warn(RESTART_TEXT);
                  setMenu(false);
                }}
              >
                Restart Node
              </button>
            </>
          ) : (
            <button type="button" role="menuitem" disabled>
              Node Stopped (Restart App)
            </button>
          )}
          <hr />
          <button type="button" role="menuitem" onClick={() => setMenu(false)}>
            Settings
          </button>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              window.open(documentationUrl, '_blank', 'noopener,noreferrer');
              setMenu(false);
            }}
          >
            Documentation
          </button>
        </div>
      ) : null}
    </>
  );
}
