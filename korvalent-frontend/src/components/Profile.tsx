// Avatars, website links and the profile page of the forum and the feed.
// Every value from someone's profile has been checked by the decoder; the
// views fall back to initials and shortened keys, never block.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { getMediaCache } from '../lib/mediaCache';
import { ActionType, getDifficulty } from '../lib/actionPow';
import { AddressDisplay } from './AddressDisplay';
import { PowProgress } from './PowProgress';
import { fetchMediaUrl, useMediaUpload } from '../hooks/useMediaUpload';
import { clearProfileCache, useAchievements, useUserProfile } from '../hooks/useUserProfile';
import { saveProfile, type ProfileFields, type UploadedAvatar } from '../lib/profileSave';
import {
  AVATAR_MAX_BYTES,
  PROFILE_BIO_MAX,
  PROFILE_NAME_MAX,
  getAvatarColor,
  getAvatarInitials,
  getChatAvatarColor,
  shortKey,
  websiteLink,
  type ProfileClient,
} from '../lib/profile';
import type { ActionSigner } from '../lib/signedActions';
import { SPONSOR_GATE_TEXTS, type SponsorshipState } from '../lib/sponsorship';
import { useRpc } from '../providers/RpcProvider';
import { errorMessage } from '../lib/rpcErrors';

export type AvatarSize = 'xs' | 'sm' | 'md' | 'lg' | 'xl';
export const AVATAR_PIXELS: Readonly<Record<AvatarSize, number>> = { xs: 20, sm: 28, md: 36, lg: 48, xl: 64 };

const stripSha = (id: string) => id.replace(/^sha256:/, '');

/** The image address of an avatar content id through the media lookup, or null. */
export function useAvatarImage(contentId: string | null | undefined): string | null {
  const { rpc, connected } = useRpc();
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    setUrl(null);
    if (!contentId) return;
    let live = true;
    void fetchMediaUrl(stripSha(contentId), { rpc, connected, cache: getMediaCache() }).then((u) => live && setUrl(u));
    return () => {
      live = false;
    };
  }, [contentId, rpc, connected]);
  return url;
}

export interface AvatarFaceProps {
  id: string;
  displayName?: string | null;
  imageUrl?: string | null;
  size?: AvatarSize;
  client?: ProfileClient;
  /** The chat's colour rule, when client is 'chat'. */
  color?: string;
  showOnline?: boolean;
  isOnline?: boolean;
  onClick?: () => void;
}

/** A circle with the image, or the initials on the avatar colour when there is none or it fails. */
export function AvatarFace({ id, displayName, imageUrl, size = 'md', client = 'forum', color, showOnline, isOnline, onClick }: AvatarFaceProps): ReactNode {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [imageUrl]);
  const px = AVATAR_PIXELS[size];
  const showImage = Boolean(imageUrl) && !failed;
  const style = {
    width: px,
    height: px,
    borderRadius: '50%',
    display: 'inline-flex',
    alignItems: 'center',
    justifyContent: 'center',
    overflow: 'hidden',
    position: 'relative' as const,
    flex: '0 0 auto',
    background: showImage ? 'var(--kv-field)' : (color ?? getAvatarColor(id)),
    color: '#fff',
    fontSize: Math.max(9, Math.round(px * 0.4)),
    fontWeight: 600,
    cursor: onClick ? 'pointer' : undefined,
  };
  const onKeyDown = onClick
    ? (e: KeyboardEvent) => {
        if (e.key === 'Enter') onClick();
      }
    : undefined;
  return (
    <span
      className="kv-avatar"
      style={style}
      role={onClick ? 'button' : 'img'}
      tabIndex={onClick ? 0 : undefined}
      aria-label={displayName || id}
      onClick={onClick}
      onKeyDown={onKeyDown}
    >
      {showImage ? (
        <img src={imageUrl!} alt="" width={px} height={px} style={{ objectFit: 'cover' }} onError={() => setFailed(true)} />
      ) : (
        getAvatarInitials(displayName, id, client)
      )}
      {showOnline && (
        <span
          aria-label={isOnline ? 'Online' : 'Offline'}
          style={{
            position: 'absolute',
            right: 0,
            bottom: 0,
            width: Math.max(6, px / 4),
            height: Math.max(6, px / 4),
            borderRadius: '50%',
            border: '2px solid var(--kv-panel)',
            background: isOnline ? 'var(--kv-success)' : 'var(--kv-text-secondary)',
          }}
        />
      )}
    </span>
  );
}

export interface UserAvatarProps {
  userPk: string;
  displayName?: string | null;
  /** The avatar content id (with or without "sha256:"). */
  avatar?: string | null;
  size?: AvatarSize;
  onClick?: () => void;
  showOnline?: boolean;
  isOnline?: boolean;
}

/** The forum's and the feed's avatar: the image through the media lookup. */
export function UserAvatar({ userPk, avatar, ...rest }: UserAvatarProps): ReactNode {
  const imageUrl = useAvatarImage(avatar);
  return <AvatarFace id={userPk} imageUrl={imageUrl} {...rest} />;
}

/** A website as a link when it is an http or https address, else as plain text. */
export function WebsiteLinkView({ website }: { website: string }): ReactNode {
  const link = websiteLink(website);
  if (!link.href) return <span>{link.text}</span>;
  return (
    <a href={link.href} target="_blank" rel="noopener noreferrer">
      {link.text}
    </a>
  );
}

// --- The profile page -------------------------------------------------------

const FORUM_ROUTE_KEY = /^(?:[0-9a-f]{64}|vx1[0-9a-z]{20,})$/i;

/** Whose profile a route shows: the forum takes only a key or an address. */
export function profilePageKey(client: 'forum' | 'feed', routeKey: string | null | undefined, ownKey: string | null | undefined): string | null {
  if (routeKey && (client === 'feed' || FORUM_ROUTE_KEY.test(routeKey))) return routeKey;
  return ownKey || null;
}

export interface ProfilePageProps {
  client: 'forum' | 'feed';
  routeKey?: string | null;
  ownKey: string | null;
  signer: ActionSigner | null;
  /** The feed's sponsorship state; false refuses a save before anything is mined. */
  isSponsored?: SponsorshipState;
  /** The forum's direct-message button for someone else's profile. */
  renderMessageButton?: (key: string, name: string) => ReactNode;
}

type SaveStep = 'uploading' | 'mining' | 'submitting' | null;

function sizeMb(bytes: number): string {
  return (bytes / 1_048_576).toFixed(1);
}

export function ProfilePage({ client, routeKey, ownKey, signer, isSponsored = null, renderMessageButton }: ProfilePageProps): ReactNode {
  const key = profilePageKey(client, routeKey, ownKey);
  const { rpc, connected } = useRpc();
  const { profile, loading, error, refetch } = useUserProfile(key, client);
  const { achievements } = useAchievements(client === 'feed' ? key : null);
  const media = useMediaUpload({ client, rpc, connected });
  const own = Boolean(key && ownKey && key === ownKey);
  const [editing, setEditing] = useState(false);
  const [fields, setFields] = useState<ProfileFields>({ displayName: '', bio: '', website: '' });
  const [file, setFile] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [step, setStep] = useState<SaveStep>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [progress, setProgress] = useState({ attempts: 0, elapsedMs: 0 });
  const cancelled = useRef(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const avatarUrl = useAvatarImage(profile?.avatar?.contentId);

  useEffect(() => () => void (preview && URL.revokeObjectURL?.(preview)), [preview]);

  if (!routeKey && !ownKey) {
    return (
      <div className="kv-root kv-panel">
        <h1>Profile</h1>
        <p className="kv-muted">Create an identity to set up your profile.</p>
        <Link className="kv-button kv-button-primary" to="/identity">
          Create Identity
        </Link>
      </div>
    );
  }
  if (!key) {
    return (
      <div className="kv-root kv-panel">
        <h1>Profile Not Found</h1>
        <p className="kv-muted">Invalid user address.</p>
        {client === 'feed' ? <Link to="/">Go to Feed</Link> : <Link to="/spaces">Go to Spaces</Link>}
      </div>
    );
  }

  const info = profile?.info ?? null;
  const name = info?.displayName || (client === 'forum' ? shortKey(key, 8, 4, 0) : shortKey(key, 8, 4, 16));
  const banner = info?.bannerColor ?? getAvatarColor(key);

  const startEdit = () => {
    setFields({ displayName: info?.displayName ?? '', bio: info?.bio ?? '', website: info?.website ?? '' });
    setFormError(null);
    setEditing(true);
  };
  const dropImage = () => {
    setFile(null);
    setPreview(null);
  };
  const cancelEdit = () => {
    setEditing(false);
    dropImage();
    setFormError(null);
  };
  const pick = (chosen: File | undefined) => {
    if (!chosen) return;
    if (!chosen.type.startsWith('image/')) return setFormError('Please select an image file');
    if (chosen.size > AVATAR_MAX_BYTES) return setFormError(`Image must be under 1 MB (yours is ${sizeMb(chosen.size)} MB)`);
    setFormError(null);
    setFile(chosen);
    setPreview(URL.createObjectURL(chosen));
  };

  const save = async () => {
    setFormError(null);
    if (client === 'feed') {
      if (!ownKey || !signer || !rpc || !connected) return setFormError('Not connected or no identity');
      if (isSponsored === false) return setFormError(SPONSOR_GATE_TEXTS.feed.saveProfile);
    } else if (!ownKey || !signer || !rpc) {
      return setFormError('Not connected');
    }
    try {
      let avatar: UploadedAvatar | null = null;
      if (file) {
        setStep('uploading');
        const uploaded = await media.uploadImage(file);
        if (!uploaded.success || !uploaded.result) {
          const text = uploaded.needsCompression
            ? `Image is too large (${sizeMb(file.size)} MB); the limit is 1 MB.`
            : uploaded.error || 'Failed to upload avatar image';
          setStep(null);
          return setFormError(text);
        }
        avatar = { mediaHash: uploaded.result.mediaHash, mediaType: uploaded.result.mediaType };
      }
      cancelled.current = false;
      setProgress({ attempts: 0, elapsedMs: 0 });
      await saveProfile({
        rpc: rpc!,
        authorPublicKey: ownKey!,
        signer: signer!,
        fields,
        avatar,
        client,
        onStep: setStep,
        onProgress: (p) => setProgress({ attempts: p.attempts, elapsedMs: p.elapsedMs }),
        isCancelled: () => cancelled.current,
      });
      clearProfileCache(ownKey!);
      await refetch();
      setEditing(false);
      dropImage();
    } catch (caught) {
      const fallback = client === 'feed' ? 'Failed to submit profile' : 'Failed to save profile';
      const message = errorMessage(caught, fallback);
      setFormError(message === 'Mining cancelled' ? null : /mining/i.test(message) && client === 'feed' ? 'Mining failed. Please try again.' : message);
    } finally {
      setStep(null);
    }
  };

  const busyText =
    step === 'uploading'
      ? client === 'feed'
        ? 'Uploading avatar...'
        : 'Uploading...'
      : step === 'mining'
        ? client === 'feed'
          ? 'Profile updates require proof-of-work (~30-60 seconds)'
          : 'Mining PoW...'
        : step === 'submitting'
          ? client === 'feed'
            ? 'Submitting to network...'
            : 'Submitting...'
          : null;

  return (
    <div className="kv-root kv-profile-page">
      <div style={{ height: 96, borderRadius: '8px 8px 0 0', background: banner }} data-testid="profile-banner" />
      <div className="kv-panel" style={{ borderTopLeftRadius: 0, borderTopRightRadius: 0 }}>
        <div style={{ display: 'flex', gap: 16, alignItems: 'center' }}>
          <span style={{ position: 'relative' }}>
            <AvatarFace id={key} displayName={info?.displayName} imageUrl={preview ?? avatarUrl} size="xl" client={client} />
            {editing && (
              <>
                <button type="button" className="kv-icon-button" aria-label="Choose avatar image" onClick={() => fileInput.current?.click()}>
                  📷
                </button>
                <input ref={fileInput} type="file" accept="image/*" hidden onChange={(e) => pick(e.target.files?.[0])} />
              </>
            )}
          </span>
          <div className="kv-grow" style={{ flex: 1, minWidth: 0 }}>
            <h1 style={{ margin: 0 }}>{name}</h1>
            <div className="kv-mono kv-hint" title={key}>
              {shortKey(key, 12, 8)}
            </div>
          </div>
          {own && !editing && (
            <div style={{ display: 'flex', gap: 8 }}>
              <button type="button" className="kv-button" onClick={startEdit}>
                Edit Profile
              </button>
              {client === 'feed' && (
                <>
                  <Link className="kv-button" to="/saved">
                    Saved Posts
                  </Link>
                  <Link className="kv-icon-button" to="/settings" title="Settings" aria-label="Settings">
                    ⚙
                  </Link>
                </>
              )}
            </div>
          )}
        </div>

        {loading && !profile && <p className="kv-muted">Loading profile...</p>}
        {error && !profile?.exists && <p className="kv-error-text">{error}</p>}

        {editing ? (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void save();
            }}
            style={{ display: 'grid', gap: 8, marginTop: 16 }}
          >
            <label>
              Display name
              <input
                className="kv-input"
                maxLength={PROFILE_NAME_MAX}
                value={fields.displayName}
                onChange={(e) => setFields({ ...fields, displayName: e.target.value.slice(0, PROFILE_NAME_MAX) })}
              />
            </label>
            <label>
              Bio
              <textarea
                rows={4}
                maxLength={PROFILE_BIO_MAX}
                placeholder="Tell us about yourself..."
                value={fields.bio}
                onChange={(e) => setFields({ ...fields, bio: e.target.value.slice(0, PROFILE_BIO_MAX) })}
              />
            </label>
            <label>
              Website
              <input type="url" placeholder="https://example.com" value={fields.website} onChange={(e) => setFields({ ...fields, website: e.target.value })} />
            </label>
            {formError && (
              <p className="kv-error-text" role="alert">
                {formError}
              </p>
            )}
            {step === 'mining' && (
              <PowProgress
                attempts={progress.attempts}
                elapsedMs={progress.elapsedMs}
                difficulty={getDifficulty(ActionType.Post)}
                variant={client === 'forum' ? 'forum' : 'package'}
                onCancel={() => {
                  cancelled.current = true;
                }}
              />
            )}
            {busyText ? (
              <p className="kv-muted" role="status">
                <span className="kv-spinner" aria-hidden="true" /> {busyText}
              </p>
            ) : (
              <div style={{ display: 'flex', gap: 8 }}>
                <button type="button" className="kv-button" onClick={cancelEdit}>
                  Cancel
                </button>
                <button type="submit" className="kv-button kv-button-primary">
                  Save Profile
                </button>
              </div>
            )}
          </form>
        ) : (
          <>
            <section>
              <h2>About</h2>
              <p className={info?.bio ? undefined : 'kv-muted'}>{info?.bio || (own ? 'No bio yet. Click Edit to add one!' : 'No bio.')}</p>
            </section>
            {client === 'feed' && achievements.length > 0 && (
              <section>
                <h2>Achievements</h2>
                <ul style={{ display: 'flex', flexWrap: 'wrap', gap: 8, listStyle: 'none', padding: 0 }}>
                  {achievements.map((a) => (
                    <li key={a.id} className="kv-count" title={`${a.name} — ${a.description}`}>
                      {a.badge} {a.name}
                    </li>
                  ))}
                </ul>
              </section>
            )}
            <section>
              <h2>Links</h2>
              {info?.website ? <WebsiteLinkView website={info.website} /> : <p className="kv-muted">No links added.</p>}
            </section>
            {!own &&
              ownKey &&
              (client === 'forum' ? (
                renderMessageButton?.(key, name)
              ) : (
                <Link className="kv-button" to={`/?author=${encodeURIComponent(key)}`}>
                  View Posts
                </Link>
              ))}
          </>
        )}
      </div>
    </div>
  );
}

// --- The feed's profile card ------------------------------------------------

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
  const { profile, loading } = useUserProfile(userPk, 'feed');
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
      className="kv-root kv-panel"
      role="dialog"
      aria-label={`Profile preview for ${name}`}
      style={{ position: 'fixed', zIndex: 55, width: PROFILE_CARD_WIDTH, ...position }}
    >
      {loading && !profile ? (
        <span className="kv-spinner" aria-label="Loading" />
      ) : (
        <>
          <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
            <AvatarFace id={userPk} displayName={profile?.info?.displayName ?? displayName} imageUrl={avatarUrl} size="lg" client="feed" />
            <div style={{ minWidth: 0 }}>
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
          <div style={{ display: 'flex', gap: 8 }}>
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

// --- The forum's header button ---------------------------------------------

export interface ProfileButtonProps {
  embedded: boolean;
  identity: { address: string } | null;
  loading: boolean;
}

export function ProfileButton({ embedded, identity, loading }: ProfileButtonProps): ReactNode {
  const settings = (
    <Link className="kv-icon-button" to="/settings" title="Settings" aria-label="Settings">
      ⚙
    </Link>
  );
  if (embedded) return settings;
  return (
    <span style={{ display: 'inline-flex', gap: 8, alignItems: 'center' }}>
      {loading ? (
        <Link className="kv-button" to="/identity">
          <span aria-hidden="true">...</span> Loading...
        </Link>
      ) : identity ? (
        <Link className="kv-button" to="/identity" aria-label={`Identity: ${identity.address}`}>
          <strong>{identity.address.slice(3, 5).toUpperCase()}</strong> <AddressDisplay address={identity.address} showCopy={false} />
        </Link>
      ) : (
        <Link className="kv-button" to="/identity" aria-label="Create Identity">
          <strong>?</strong> No Node Identity
        </Link>
      )}
      {settings}
    </span>
  );
}

// --- The chat's avatar and profile card -------------------------------------

export interface ChatUserAvatarProps {
  userId: string;
  displayName?: string | null;
  /** A ready image address from the caller. */
  imageUrl?: string | null;
  size?: AvatarSize;
  onClick?: () => void;
  showOnline?: boolean;
  isOnline?: boolean;
}

export function ChatUserAvatar({ userId, ...rest }: ChatUserAvatarProps): ReactNode {
  return <AvatarFace id={userId} client="chat" color={getChatAvatarColor(userId)} {...rest} />;
}

export const CHAT_CARD_WIDTH = 300;

/** Right of the anchor, or left of it near the right edge; centred on it, 16 px inside top and bottom. */
export function chatCardPosition(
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

export function chatShortId(id: string): string {
  const lower = id.toLowerCase();
  if (lower.startsWith('vx1') || lower.startsWith('qn1')) return shortKey(id, 8, 4);
  return id.length > 16 ? `${id.slice(0, 16)}...` : id;
}

export interface ChatUserProfileModalProps {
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

export function ChatUserProfileModal({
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
}: ChatUserProfileModalProps): ReactNode {
  const { profile, loading } = useUserProfile(userId, 'chat');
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
    ? chatCardPosition(rect, { width: CHAT_CARD_WIDTH, height: card.current?.offsetHeight ?? 240 }, { width: window.innerWidth, height: window.innerHeight })
    : { left: 16, top: 16 };
  const name = profile?.info?.displayName || displayName || chatShortId(userId);
  const own = ownIds.some((id) => id.toLowerCase() === userId.toLowerCase());

  const message = async () => {
    setNote(null);
    if (isSponsored === false) return setNote(SPONSOR_GATE_TEXTS.chat.dm);
    setStarting(true);
    try {
      const spaceId = await startDm(userId);
      if (spaceId) {
        onClose();
        openDm(spaceId);
      } else {
        setNote('Could not start the DM. Please try again.');
      }
    } catch {
      setNote('Could not start the DM. Please try again.');
    } finally {
      setStarting(false);
    }
  };

  return (
    <div ref={card} className="kv-root kv-panel" role="dialog" aria-label={name} style={{ position: 'fixed', zIndex: 55, width: CHAT_CARD_WIDTH, ...position }}>
      <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
        <ChatUserAvatar userId={userId} displayName={profile?.info?.displayName ?? displayName} imageUrl={imageUrl} size="lg" />
        <div style={{ minWidth: 0 }}>
          <strong>{name}</strong>
          <div className="kv-mono kv-hint" title={userId}>
            {chatShortId(userId)}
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
      <div style={{ display: 'flex', gap: 8, marginTop: 8 }}>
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
