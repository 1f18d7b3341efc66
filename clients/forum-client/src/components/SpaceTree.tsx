// The sidebar's public spaces: every space of the list in the node's order
// as it was when the sidebar first drew them (the blocklist is the space
// list page's filter, not the sidebar's), and a right-click menu that hides
// a space on the node for every client.
import { useNodeIdentity, type Space } from 'korvalent-frontend';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';

import { useSpaces } from '../hooks/content';
import { useHideSpace } from '../hooks/nodeActions';
import { channelsOf } from '../lib/channels';
import { parseError } from '../lib/errors';
import '../styles/spaces.css';

interface MenuState {
  space: Space;
  x: number;
  y: number;
  /** The entry it was opened on; Escape gives it the focus back. */
  from: HTMLElement;
}

/** How close to the window's edges the menu may come. */
const EDGE_PX = 8;

function HideMenu({ menu, onHide, onClose }: { menu: MenuState; onHide(): void; onClose(): void }): ReactNode {
  const item = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  // Opened near the right or bottom edge, the menu moves back inside the window.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const { width, height } = element.getBoundingClientRect();
    element.style.left = `${Math.max(EDGE_PX, Math.min(menu.x, window.innerWidth - width - EDGE_PX))}px`;
    element.style.top = `${Math.max(EDGE_PX, Math.min(menu.y, window.innerHeight - height - EDGE_PX))}px`;
  }, [menu]);
  useEffect(() => {
    item.current?.focus();
    const close = () => onClose();
    // A right-click that opened a menu on another entry has been handled
    // there; any other one closes this menu.
    const onContext = (event: Event) => {
      if (!event.defaultPrevented) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      onClose();
      menu.from.focus();
    };
    document.addEventListener('click', close);
    document.addEventListener('contextmenu', onContext);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('click', close);
      document.removeEventListener('contextmenu', onContext);
      document.removeEventListener('keydown', onKey);
    };
  }, [menu, onClose]);
  return (
    <div ref={box} role="menu" aria-label={`Actions for ${menu.space.name}`} className="kv-menu spaces-menu" style={{ left: menu.x, top: menu.y }}>
      <button ref={item} type="button" role="menuitem" onClick={onHide}>
        🚫 Hide “{menu.space.name}”
      </button>
      <p className="kv-hint spaces-menu-hint">Hidden everywhere · undo in feed Settings</p>
    </div>
  );
}

/**
 * The node lists spaces by their latest activity, so every post would move
 * its space up and the entries under the pointer would change places
 * between two clicks. The order first seen stays; spaces that appear
 * later join at the end.
 */
export function useSteadyOrder(spaces: readonly Space[]): Space[] {
  const places = useRef(new Map<string, number>());
  return useMemo(() => {
    const known = places.current;
    for (const space of spaces) if (!known.has(space.id)) known.set(space.id, known.size);
    return [...spaces].sort((a, b) => known.get(a.id)! - known.get(b.id)!);
  }, [spaces]);
}

export function SpaceTree(): ReactNode {
  const { spaces: listed, channels, loading, error, refetch } = useSpaces();
  const spaces = useSteadyOrder(listed);
  const hideSpace = useHideSpace();
  const { identity } = useNodeIdentity();
  const { pathname } = useLocation();
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [retrying, setRetrying] = useState(false);
  const wasLoading = useRef(loading);

  useEffect(() => {
    if (wasLoading.current && !loading) setRetrying(false);
    wasLoading.current = loading;
  }, [loading]);

  const closeMenu = useRef(() => setMenu(null)).current;

  const openMenu = (event: MouseEvent<HTMLAnchorElement>, space: Space) => {
    event.preventDefault();
    let { clientX: x, clientY: y } = event;
    // The keyboard's menu key fires without a pointer position.
    if (x === 0 && y === 0) {
      const box = event.currentTarget.getBoundingClientRect();
      x = box.left + 16;
      y = box.bottom;
    }
    setMenu({ space, x, y, from: event.currentTarget });
  };

  const hide = (space: Space) => {
    setMenu(null);
    if (!hideSpace || !identity) return;
    hideSpace(identity.publicKey, space.id);
  };

  if (error && (retrying || !loading)) {
    return (
      <div className="spaces-side-state" role="alert">
        <p className="kv-error-text">{parseError(error).message}</p>
        <button
          type="button"
          className="kv-button"
          disabled={retrying}
          onClick={() => {
            setRetrying(true);
            refetch();
          }}
        >
          {retrying ? 'Retrying...' : 'Retry'}
        </button>
      </div>
    );
  }
  // A list already shown stays while it is read again.
  if (loading && spaces.length === 0) return <p className="forum-muted spaces-side-state">Loading spaces...</p>;
  if (spaces.length === 0) return <p className="forum-muted spaces-side-state">No spaces yet</p>;

  return (
    <>
      <ul className="spaces-side-list" aria-label="Public spaces">
        {spaces.map((space) => {
          const to = `/spaces/${space.id}`;
          const active = pathname === to;
          return (
            <li key={space.id}>
              <Link
                to={to}
                className={`spaces-side-link${active ? ' spaces-side-active' : ''}`}
                aria-current={active ? 'page' : undefined}
                onContextMenu={(event) => openMenu(event, space)}
              >
                <span className="spaces-side-name">{space.name}</span>
                {channelsOf(channels, space.id).length > 0 && (
                  <span className="spaces-side-chat" title="Holds channels of Korvalent Chat">
                    chat
                  </span>
                )}
                <span className="spaces-side-count" aria-label={`${space.activePostCount} active posts`}>
                  {space.activePostCount}
                </span>
              </Link>
            </li>
          );
        })}
      </ul>
      {menu && <HideMenu menu={menu} onHide={() => hide(menu.space)} onClose={closeMenu} />}
    </>
  );
}
