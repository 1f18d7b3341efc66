import { ProfilePage, useSponsorship, useNodeSigned } from 'korvalent-frontend';
import type { ReactNode } from 'react';
import { useParams } from 'react-router-dom';


/** "/profile" (the node identity's own) and "/profile/:userPk". */
export function ProfileRoute(): ReactNode {
  const { userPk } = useParams();
  const signed = useNodeSigned();
  const { isSponsored } = useSponsorship();
  return (
    <ProfilePage
      routeKey={userPk ?? null}
      ownKey={signed?.publicKey ?? null}
      signer={signed?.signer ?? null}
      isSponsored={isSponsored}
    />
  );
}
