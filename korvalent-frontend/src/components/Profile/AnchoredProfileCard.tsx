// The chat's avatar and profile card, with its message and block actions.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { useUserProfile } from '../../hooks/useUserProfile';
import { getDjb2AvatarColor, shortKey, type CompactUserProfile } from '../../profile/profile';
import { errorMessage } from '../../rpc/rpcErrors';
import { useClientProfile } from '../../client/profile';
import { sponsorshipRefusal, type SponsorshipState } from '../../sponsorship/sponsorship';
import { AvatarFace, useAvatarImage, type AvatarSize } from './avatar';
import { WebsiteLinkView } from './WebsiteLinkView';

export interface CompactUserAvatarProps {
  userId: string;
  displayName?: string | null;
  /** A ready image address from the caller. */
  imageUrl?: string | null;
  size?: AvatarSize;
  onClick?: () => void;
  showOnline?: boolean;
  isOnline?: boolean;
}

export function CompactUserAvatar({ userId, ...rest }: CompactUserAvatarProps): ReactNode {
  return <AvatarFace id={userId} color={getDjb2AvatarColor(userId)} {...rest} />;
}

export const ANCHORED_CARD_WIDTH = 300;

/** Right of the anchor, or left of it near the right edge; centred on it, 16 px inside top and bottom. */
export function anchoredCardPosition(
  anchor: { left: number; right: number; top: number; height: number },
  card: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const right = anchor.right + 8;
  const left = right + card.width > viewport.width - 16 ? anchor.left - card.width - 8 : right;
  const centred = anchor.top + anchor.height / 2 - card.height / 2;
  const top = Math.min(Math.max(centred, 16), Math.max(16, viewport.height - card.height - 16));
  return { left, top };
}

export function addressShortId(id: string): string {
  const lower = id.toLowerCase();
  if (lower.startsWith('vx1') || lower.startsWith('qn1')) return shortKey(id, 8, 4);
  return id.length > 16 ? `${id.slice(0, 16)}...` : id;
}

export interface AnchoredProfileCardProps {
  userId: string;
  displayName?: string | null;
  onClose: () => void;
  anchorElement: HTMLElement | null;
  /** Own public key and address, compared lower-cased. */
  ownIds: readonly string[];
  isSponsored: SponsorshipState;
  /** Starts the DM request; resolves to the DM's space id, or null. */
  startDm: (userId: string) => Promise<string | null>;
  openDm: (spaceId: string) => void;
  isBlocked: boolean;
  toggleBlock: () => void;
}

export function AnchoredProfileCard({
  userId,
  displayName,
  onClose,
  anchorElement,
  ownIds,
  isSponsored,
  startDm,
  openDm,
  isBlocked,
  toggleBlock,
}: AnchoredProfileCardProps): ReactNode {
  const { profile, loading } = useUserProfile<CompactUserProfile>(userId);
  const gate = useClientProfile().sponsorGate;
  const imageUrl = useAvatarImage(profile?.info?.avatarUrl);
  const card = useRef<HTMLDivElement>(null);
  const [starting, setStarting] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => e.key === 'Escape' && onClose();
    const onDown = (e: MouseEvent) => card.current && !card.current.contains(e.target as Node) && onClose();
    document.addEventListener('keydown', onKey);
    // A press that opened the card must not close it.
    const timer = setTimeout(() => document.addEventListener('mousedown', onDown), 100);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onDown);
    };
  }, [onClose]);
  const rect = anchorElement?.getBoundingClientRect();
  const position = rect
    ? anchoredCardPosition(rect, { width: ANCHORED_CARD_WIDTH, height: card.current?.offsetHeight ?? 240 }, { width: window.innerWidth, height: window.innerHeight })
    : { left: 16, top: 16 };
  const name = profile?.info?.displayName || displayName || addressShortId(userId);
  const own = ownIds.some((id) => id.toLowerCase() === userId.toLowerCase());

  const message = async () => {
    setNote(null);
    const refused = sponsorshipRefusal(gate, 'dm', isSponsored);
    if (refused) return setNote(refused);
    setStarting(true);
    try {
      const spaceId = await startDm(userId);
      if (spaceId) {
        onClose();
        openDm(spaceId);
      } else {
        setNote('Could not start the DM. Please try again.');
      }
    } catch (caught) {
      // The node's answer where it gave one (DM to oneself, a request already pending).
      setNote(errorMessage(caught, 'Could not start the DM. Please try again.'));
    } finally {
      setStarting(false);
    }
  };

  return (
    <div
      ref={card}
      className="kv-root kv-panel kv-profile-card"
      role="dialog"
      aria-label={name}
      // Placed beside the element that opened it.
      style={{ width: ANCHORED_CARD_WIDTH, ...position }}
    >
      <div className="kv-profile-card-head">
        <CompactUserAvatar userId={userId} displayName={profile?.info?.displayName ?? displayName} imageUrl={imageUrl} size="lg" />
        <div className="kv-profile-card-name">
          <strong>{name}</strong>
          <div className="kv-mono kv-hint" title={userId}>
            {addressShortId(userId)}
          </div>
        </div>
      </div>
      {loading && !profile ? (
        <span className="kv-spinner" aria-label="Loading" />
      ) : profile && !profile.exists ? (
        <p className="kv-muted">This user hasn&apos;t set up a profile yet.</p>
      ) : (
        <>
          {profile?.info?.bio && (
            <section>
              <h4>About</h4>
              <p>{profile.info.bio}</p>
            </section>
          )}
          {profile?.info?.website && (
            <section>
              <h4>Website</h4>
              <WebsiteLinkView website={profile.info.website} />
            </section>
          )}
        </>
      )}
      {note && <p className="kv-warn">{note}</p>}
      <div className="kv-profile-buttons kv-profile-buttons-spaced">
        {!own && (
          <button type="button" className="kv-button kv-button-primary" disabled={starting} onClick={() => void message()}>
            {starting ? 'Starting…' : '💬 Message'}
          </button>
        )}
        <button type="button" className="kv-button kv-button-danger" onClick={toggleBlock}>
          {isBlocked ? 'Unblock User' : 'Block User'}
        </button>
      </div>
    </div>
  );
}
