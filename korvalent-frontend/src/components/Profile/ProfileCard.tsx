// The feed's profile card: a short profile beside the name that opened it.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { useUserProfile } from '../../hooks/useUserProfile';
import { shortKey } from '../../profile/profile';
import { AvatarFace, useAvatarImage } from './avatar';

export const PROFILE_CARD_WIDTH = 280;
export const PROFILE_CARD_HEIGHT = 200;

/** Below the anchor, or above it when the card would pass the bottom edge; 16 px inside the sides. */
export function profileCardPosition(anchor: { x: number; y: number }, viewport: { width: number; height: number }): { left: number; top: number } {
  const left = Math.min(Math.max(anchor.x, 16), Math.max(16, viewport.width - PROFILE_CARD_WIDTH - 16));
  const below = anchor.y + 8;
  const top = below + PROFILE_CARD_HEIGHT > viewport.height - 16 ? anchor.y - PROFILE_CARD_HEIGHT - 8 : below;
  return { left, top };
}

export interface UserProfileModalProps {
  userPk: string;
  anchorPosition: { x: number; y: number };
  onClose: () => void;
  displayName?: string | null;
}

export function UserProfileModal({ userPk, anchorPosition, onClose, displayName }: UserProfileModalProps): ReactNode {
  const { profile, loading } = useUserProfile(userPk);
  const avatarUrl = useAvatarImage(profile?.avatar?.contentId);
  const [showTrust, setShowTrust] = useState(false);
  const card = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => e.key === 'Escape' && onClose();
    const onDown = (e: MouseEvent) => card.current && !card.current.contains(e.target as Node) && onClose();
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onDown);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onDown);
    };
  }, [onClose]);
  const name = profile?.info?.displayName || displayName || shortKey(userPk, 8, 4, 16);
  const position = profileCardPosition(anchorPosition, { width: window.innerWidth, height: window.innerHeight });
  const reputation = profile?.reputation ?? null;
  const bio = profile?.info?.bio;
  return (
    <div
      ref={card}
      className="kv-root kv-panel kv-profile-card"
      role="dialog"
      aria-label={`Profile preview for ${name}`}
      // Placed beside the element that opened it.
      style={{ width: PROFILE_CARD_WIDTH, ...position }}
    >
      {loading && !profile ? (
        <span className="kv-spinner" aria-label="Loading" />
      ) : (
        <>
          <div className="kv-profile-card-head">
            <AvatarFace id={userPk} displayName={profile?.info?.displayName ?? displayName} imageUrl={avatarUrl} size="lg" />
            <div className="kv-profile-card-name">
              <strong>{name}</strong>
              <div className="kv-mono kv-hint">{shortKey(userPk, 8, 6)}</div>
            </div>
          </div>
          {reputation && (
            <>
              <button
                type="button"
                className="kv-button"
                aria-label={`Trust signal: ${reputation.effect}, score ${reputation.score}. Tap for details.`}
                onClick={() => setShowTrust((v) => !v)}
              >
                {reputation.badge} {reputation.effect} {reputation.score} ⓘ
              </button>
              {showTrust && (
                <p className="kv-hint">
                  {reputation.effect} is a community <em>trust signal</em> (score {reputation.score}), not a penalty by default. New accounts start
                  here and rise with age and positive community attestations; the score drops only if the community flags posts as spam. It grants
                  no posting privileges — it just reflects standing.
                </p>
              )}
            </>
          )}
          {bio && <p>{bio.length > 100 ? `${bio.slice(0, 100)}...` : bio}</p>}
          <div className="kv-profile-buttons">
            <Link className="kv-button" to={`/profile/${userPk}`} onClick={onClose}>
              View Profile
            </Link>
            <Link className="kv-button" to={`/?author=${userPk}`} onClick={onClose}>
              View Posts
            </Link>
          </div>
        </>
      )}
    </div>
  );
}

/** Opens the card at the bottom-left corner of the clicked element. */
export function useProfileModal() {
  const [open, setOpen] = useState<{ userPk: string; anchorPosition: { x: number; y: number }; displayName?: string | null } | null>(null);
  return {
    modal: open,
    openProfile(userPk: string, element: Element, displayName?: string | null) {
      const rect = element.getBoundingClientRect();
      setOpen({ userPk, anchorPosition: { x: rect.left, y: rect.bottom }, displayName });
    },
    closeProfile: () => setOpen(null),
  };
}
