// The right-click menu of a space: hide it from this identity's space lists
// (the node keeps the list of hidden spaces; Settings unhides them).
import { errorText, useHideSpaceAction, useIdentityContext, useToast } from 'korvalent-frontend';
import { useEffect, useRef, type ReactNode } from 'react';

export interface SpaceContextMenuProps {
  spaceId: string;
  spaceName?: string | null;
  /** Where the pointer was, in window coordinates. */
  position: { x: number; y: number };
  onClose(): void;
  /** After the node hid the space: the caller reads its space list again. */
  onHidden?: (spaceId: string) => void;
}

export function spaceLabel(spaceId: string, spaceName?: string | null): string {
  return spaceName || `${spaceId.slice(0, 12)}…`;
}

export function SpaceContextMenu({ spaceId, spaceName, position, onClose, onHidden }: SpaceContextMenuProps): ReactNode {
  const menu = useRef<HTMLDivElement>(null);
  const hideSpace = useHideSpaceAction();
  const { identity } = useIdentityContext();
  const toast = useToast();
  const label = spaceLabel(spaceId, spaceName);
  const user = identity?.publicKey || null;

  useEffect(() => {
    const outside = (e: MouseEvent) => {
      if (!menu.current?.contains(e.target as Node)) onClose();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    // Listening from the next turn: the right-click that opened the menu must not close it.
    const timer = setTimeout(() => {
      window.addEventListener('click', outside);
      window.addEventListener('contextmenu', outside);
    });
    window.addEventListener('keydown', key);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('click', outside);
      window.removeEventListener('contextmenu', outside);
      window.removeEventListener('keydown', key);
    };
  }, [onClose]);

  const hide = () => {
    onClose();
    if (!hideSpace || !user) {
      toast.error('Connect to your node with an identity to hide spaces');
      return;
    }
    hideSpace(user, spaceId).then(
      () => {
        toast.success(`Hidden “${label}”`);
        onHidden?.(spaceId);
      },
      (error: unknown) => {
        console.error('[HideSpace] hide_space failed:', error);
        toast.error(`Couldn't hide “${label}”: ${errorText(error)}`);
      },
    );
  };

  return (
    <div
      ref={menu}
      className="feed-menu feed-context-menu"
      role="menu"
      aria-label={`Space ${label}`}
      style={{ position: 'fixed', left: position.x, top: position.y }}
      onClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      <button type="button" role="menuitem" onClick={hide}>
        🚫 Hide “{label}”
      </button>
      <p className="feed-context-hint">Unhide anytime in Settings</p>
    </div>
  );
}
