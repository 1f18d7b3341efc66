// The profile page: banner, avatar and name, then the reading view or, on
// the own profile, the edit form, as the client's profile words and lays it.
import { useRef, type ReactNode } from 'react';
import { Link } from 'react-router-dom';

import { useClientProfile } from '../../client/profile';
import { useAchievements, useUserProfile } from '../../hooks/useUserProfile';
import { getAvatarColor, shortKey } from '../../profile/profile';
import { userAddress } from '../../profile/userIds';
import type { ProfilePageOptions } from '../../profile/profileOptions';
import type { ActionSigner } from '../../signing/signedActions';
import type { SponsorshipState } from '../../sponsorship/sponsorship';
import { AvatarFace, useAvatarImage } from './avatar';
import { ProfileEditForm } from './ProfileEditForm';
import { ProfileView } from './ProfileView';
import { useProfileEditor } from './useProfileEditor';

const STRICT_ROUTE_KEY = /^(?:[0-9a-f]{64}|vx1[0-9a-z]{20,})$/i;

/** Whose profile a route shows: unless the page accepts any route key, only a key or an address. */
export function profilePageKey(page: Pick<ProfilePageOptions, 'acceptsAnyRouteKey'>, routeKey: string | null | undefined, ownKey: string | null | undefined): string | null {
  if (routeKey && (page.acceptsAnyRouteKey || STRICT_ROUTE_KEY.test(routeKey))) return routeKey;
  return ownKey || null;
}

export interface ProfilePageProps {
  routeKey?: string | null;
  ownKey: string | null;
  signer: ActionSigner | null;
  /** The feed's sponsorship state; false refuses a save before anything is mined. */
  isSponsored?: SponsorshipState;
  /** The forum's direct-message button for someone else's profile. */
  renderMessageButton?: (key: string, name: string) => ReactNode;
}

export function ProfilePage({ routeKey, ownKey, signer, isSponsored = null, renderMessageButton }: ProfilePageProps): ReactNode {
  const { page } = useClientProfile().memberProfiles;
  const key = profilePageKey(page, routeKey, ownKey);
  const { profile, loading, error, refetch } = useUserProfile(key);
  const { achievements } = useAchievements(page.showsAchievements ? key : null);
  const editor = useProfileEditor({ ownKey, signer, isSponsored, refetch });
  const own = Boolean(key && ownKey && key === ownKey);
  const fileInput = useRef<HTMLInputElement>(null);
  const avatarUrl = useAvatarImage(profile?.avatar?.contentId);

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
        <Link to={page.notFoundLink.to}>{page.notFoundLink.text}</Link>
      </div>
    );
  }

  const info = profile?.info ?? null;
  const name = info?.displayName || shortKey(key, 8, 4, page.nameWholeUpTo);
  const address = userAddress(key);
  const { editing } = editor;

  return (
    <div className="kv-root kv-profile-page">
      {/* The banner's colour is the profile's own, else the key's. */}
      <div className="kv-profile-banner" style={{ background: info?.bannerColor ?? getAvatarColor(key) }} data-testid="profile-banner" />
      <div className="kv-panel kv-profile-body">
        <div className="kv-profile-head">
          <span className="kv-profile-avatar">
            <AvatarFace id={key} displayName={info?.displayName} imageUrl={editor.preview ?? avatarUrl} size="xl" />
            {editing && (
              <>
                <button type="button" className="kv-icon-button" aria-label="Choose avatar image" onClick={() => fileInput.current?.click()}>
                  📷
                </button>
                <input ref={fileInput} type="file" accept="image/*" hidden onChange={(e) => editor.pick(e.target.files?.[0])} />
              </>
            )}
          </span>
          <div className="kv-grow kv-profile-title">
            <h1>{name}</h1>
            {/* The address as the host shows it and as a conversation asks for it. */}
            <div className="kv-mono kv-hint" title={address}>
              {shortKey(address, 12, 8)}
            </div>
          </div>
          {own && !editing && (
            <div className="kv-profile-buttons">
              <button type="button" className="kv-button" onClick={() => editor.startEdit(info)}>
                Edit Profile
              </button>
              {page.linksSavedAndSettings && (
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
          <ProfileEditForm editor={editor} />
        ) : (
          <ProfileView
            profileKey={key}
            name={name}
            info={info}
            own={own}
            ownKey={ownKey}
            achievements={achievements}
            renderMessageButton={renderMessageButton}
          />
        )}
      </div>
    </div>
  );
}
