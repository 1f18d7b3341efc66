// The runtime's profile and private-space pages, acting as the feed identity
// (the node's in node mode, the stored one in the browser).
import { CreatePrivateSpace, ProfilePage, StartDMButton, useIdentityContext, usePrivateSpaceIdentity, useSponsorship } from 'korvalent-frontend';
import type { ReactNode } from 'react';
import { useParams } from 'react-router-dom';

import { useFeedSigned } from '../hooks/feedSigner';

/** "/profile" (the identity's own) and "/profile/:userPk". */
export function ProfileRoute(): ReactNode {
  const { userPk } = useParams();
  const signed = useFeedSigned();
  const { isSponsored } = useSponsorship();
  const { mode } = useIdentityContext();
  // In the column every other page of the feed keeps.
  return (
    <div className="feed-page">
      <ProfilePage
        routeKey={userPk ?? null}
        ownKey={signed?.publicKey ?? null}
        signer={signed?.signer ?? null}
        isSponsored={isSponsored}
        // Conversations are the chat's: the node sets one up and the shell hands it over.
        renderMessageButton={mode === 'node' ? (key, name) => <StartDMButton recipientPk={key} recipientName={name} /> : undefined}
      />
    </div>
  );
}

export function CreatePrivateSpaceRoute(): ReactNode {
  const { isSponsored } = useSponsorship();
  return (
    <div className="feed-page">
      <CreatePrivateSpace identity={usePrivateSpaceIdentity()} isSponsored={isSponsored} />
    </div>
  );
}
