// Follow a space or a user; once following, the button opens a small menu
// with mute and unfollow, so an unfollow is never one stray click away.
import { useEffect, useRef, useState, type ReactNode } from 'react';

export interface FollowButtonProps {
  isFollowing: boolean;
  isMuted: boolean;
  loading: boolean;
  onToggleFollow(): void;
  onToggleMute?: () => void;
  size?: 'small' | 'medium' | 'large';
  variant?: 'default' | 'outline';
  className?: string;
}

export function FollowButton({
  isFollowing,
  isMuted,
  loading,
  onToggleFollow,
  onToggleMute,
  size = 'medium',
  variant = 'default',
  className = '',
}: FollowButtonProps): ReactNode {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const menuOpen = open && isFollowing;

  useEffect(() => {
    if (!menuOpen) return;
    const press = (e: PointerEvent | MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', press);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('mousedown', press);
      document.removeEventListener('keydown', key);
    };
  }, [menuOpen]);

  const choose = (act: () => void) => () => {
    setOpen(false);
    act();
  };
  const classes = ['kv-button', 'feed-follow', `feed-follow-${size}`, isFollowing ? 'feed-following' : variant === 'outline' ? '' : 'kv-button-primary', className]
    .filter(Boolean)
    .join(' ');

  return (
    <div className="feed-follow-box" ref={root}>
      <button
        type="button"
        className={classes}
        disabled={loading}
        aria-busy={loading || undefined}
        aria-haspopup={isFollowing ? 'menu' : undefined}
        aria-expanded={isFollowing ? menuOpen : undefined}
        onClick={() => (isFollowing ? setOpen((o) => !o) : onToggleFollow())}
      >
        {loading ? (
          <span className="kv-spinner feed-follow-spinner" aria-hidden="true" />
        ) : isFollowing ? (
          <>
            {isMuted ? 'Muted' : 'Following'} <span aria-hidden="true">{menuOpen ? '▲' : '▼'}</span>
          </>
        ) : (
          '+ Follow'
        )}
      </button>
      {menuOpen && (
        <div className="feed-menu feed-follow-menu" role="menu">
          {onToggleMute && (
            <button type="button" role="menuitem" onClick={choose(onToggleMute)}>
              <span aria-hidden="true">{isMuted ? '🔊' : '🔇'}</span> {isMuted ? 'Unmute' : 'Mute'}
            </button>
          )}
          <button type="button" role="menuitem" onClick={choose(onToggleFollow)}>
            <span aria-hidden="true">✕</span> Unfollow
          </button>
        </div>
      )}
    </div>
  );
}
