// Avatars: the image when there is one, else the initials on the avatar
// colour; the forum's and the feed's through the media lookup.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useState, type KeyboardEvent, type ReactNode } from 'react';

import { fetchMediaUrl } from '../../hooks/useMediaUpload';
import { useReadAgainOn } from '../../reads/useNodePoll';
import { getMediaCache } from '../../media/mediaCache';
import { nodeKeys, nodeQueries, useNodeQueryClient } from '../../reads/nodeQueries';
import { getAvatarColor, getAvatarInitials } from '../../profile/profile';
import { useClientProfile } from '../../client/profile';
import { useRpc } from '../../providers/RpcProvider';
import './profile.css';

export type AvatarSize = 'xs' | 'sm' | 'md' | 'lg' | 'xl';
export const AVATAR_PIXELS: Readonly<Record<AvatarSize, number>> = { xs: 20, sm: 28, md: 36, lg: 48, xl: 64 };

const stripSha = (id: string) => id.replace(/^sha256:/, '');

/** The image address of an avatar content id through the media lookup, or null. */
export function useAvatarImage(contentId: string | null | undefined): string | null {
  const { rpc, connected } = useRpc();
  const hash = contentId ? stripSha(contentId) : '';
  const read = useCallback(() => fetchMediaUrl(hash, { rpc, connected, cache: getMediaCache() }), [hash, rpc, connected]);
  const query = useQuery(nodeQueries.mediaUrl(hash, contentId ? read : null), useNodeQueryClient());
  // A new connection looks again (the store first, then the node).
  useReadAgainOn(nodeKeys.mediaUrl(hash), Boolean(contentId), read);
  return contentId ? (query.data ?? null) : null;
}

export interface AvatarFaceProps {
  id: string;
  displayName?: string | null;
  imageUrl?: string | null;
  size?: AvatarSize;
  /** A colour of the client's own rule (else the key's avatar colour). */
  color?: string;
  showOnline?: boolean;
  isOnline?: boolean;
  onClick?: () => void;
}

/** A circle with the image, or the initials on the avatar colour when there is none or it fails. */
export function AvatarFace({ id, displayName, imageUrl, size = 'md', color, showOnline, isOnline, onClick }: AvatarFaceProps): ReactNode {
  const skipAddressPrefix = useClientProfile().memberProfiles.initialsSkipAddressPrefix;
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [imageUrl]);
  const px = AVATAR_PIXELS[size];
  const dot = Math.max(6, px / 4);
  const showImage = Boolean(imageUrl) && !failed;
  const onKeyDown = onClick
    ? (e: KeyboardEvent) => {
        if (e.key === 'Enter') onClick();
      }
    : undefined;
  return (
    <span
      className="kv-avatar"
      // Size and colour follow the avatar's size and owner.
      style={{
        width: px,
        height: px,
        fontSize: Math.max(9, Math.round(px * 0.4)),
        background: showImage ? 'var(--kv-field)' : (color ?? getAvatarColor(id)),
      }}
      role={onClick ? 'button' : 'img'}
      tabIndex={onClick ? 0 : undefined}
      aria-label={displayName || id}
      onClick={onClick}
      onKeyDown={onKeyDown}
    >
      {showImage ? <img src={imageUrl!} alt="" width={px} height={px} onError={() => setFailed(true)} /> : getAvatarInitials(displayName, id, skipAddressPrefix)}
      {showOnline && (
        <span
          className={isOnline ? 'kv-avatar-dot kv-avatar-dot-online' : 'kv-avatar-dot'}
          aria-label={isOnline ? 'Online' : 'Offline'}
          style={{ width: dot, height: dot }}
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
