// The chat's sponsorship banner: its signer identity, its own sponsorship
// check, and the find-a-sponsor dialog signing with it.
import { GetSponsoredModal, InlineSponsorshipBanner, useIsSponsored, useRpc, useSignerIdentity, useToast } from 'korvalent-frontend';
import { type ReactNode, useMemo } from 'react';

export function ChatSponsorshipBanner(): ReactNode {
  const rpc = useRpc();
  const { identity, hasIdentity, sign } = useSignerIdentity();
  const isSponsored = useIsSponsored(rpc, identity?.publicKey);
  const toast = useToast();
  const signed = useMemo(() => (identity ? { publicKey: identity.publicKey, signer: { sign } } : null), [identity, sign]);
  return (
    <InlineSponsorshipBanner
      hasIdentity={hasIdentity}
      isSponsored={isSponsored}
      renderModal={(p) => (
        <GetSponsoredModal {...p} identity={signed} notify={(kind, text) => (kind === 'success' ? toast.success(text) : toast.info(text))} />
      )}
    />
  );
}
