// The profile page's reading view: about, the feed's badges, links, and the
// action for someone else's profile.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';

import type { ProfileInfo } from '../../profile/profile';
import { useClientProfile } from '../../client/profile';
import { WebsiteLinkView } from './WebsiteLinkView';
import type { Achievement } from '../../types/node';

export interface ProfileViewProps {
  profileKey: string;
  name: string;
  info: ProfileInfo | null;
  own: boolean;
  ownKey: string | null;
  achievements: readonly Achievement[];
  renderMessageButton?: (key: string, name: string) => ReactNode;
}

export function ProfileView({ profileKey, name, info, own, ownKey, achievements, renderMessageButton }: ProfileViewProps): ReactNode {
  const { page } = useClientProfile().memberProfiles;
  return (
    <>
      <section>
        <h2>About</h2>
        <p className={info?.bio ? undefined : 'kv-muted'}>{info?.bio || (own ? 'No bio yet. Click Edit to add one!' : 'No bio.')}</p>
      </section>
      {page.showsAchievements && achievements.length > 0 && (
        <section>
          <h2>Achievements</h2>
          <ul className="kv-profile-badges">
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
        (page.otherProfileAction === 'message' ? (
          renderMessageButton?.(profileKey, name)
        ) : (
          <>
            <Link className="kv-button" to={`/?author=${encodeURIComponent(profileKey)}`}>
              View Posts
            </Link>
            {renderMessageButton?.(profileKey, name)}
          </>
        ))}
    </>
  );
}
