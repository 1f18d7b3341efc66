// Providers that hand a component under test a node connection, a node
// identity or a sponsorship state of the test's own making, in place of the
// runtime's providers that read them from a node, and the client profile
// that a client's root provides.
import type { ReactNode } from 'react';

import { ClientProfileContext, type ClientProfile } from '../client/profile';
import { NodeIdentityContext, RpcContext, SponsorshipContext } from '../providers/contexts';
import type { NodeIdentityContextValue } from '../providers/NodeIdentityProvider';
import type { RpcContextValue } from '../providers/RpcProvider';
import type { SponsorshipContextValue } from '../providers/SponsorshipProvider';

/** `useClientProfile()` below it answers `profile`, as under that client's root. */
export function TestClientProfile({ profile, children }: { profile: ClientProfile; children?: ReactNode }): ReactNode {
  return <ClientProfileContext.Provider value={profile}>{children}</ClientProfileContext.Provider>;
}

/** `useRpc()` below it answers `value`. */
export function TestRpcProvider({ value, children }: { value: RpcContextValue; children?: ReactNode }): ReactNode {
  return <RpcContext.Provider value={value}>{children}</RpcContext.Provider>;
}

/**
 * A node identity that signs with `sign` (no key: none has loaded), or the
 * whole context `value` when a test needs its loading or error states.
 */
export function TestNodeIdentityProvider({
  publicKey = null,
  address = '',
  sign,
  value: given,
  children,
}: {
  publicKey?: string | null;
  address?: string;
  sign?: (message: Uint8Array) => Promise<Uint8Array | null>;
  value?: NodeIdentityContextValue;
  children?: ReactNode;
}): ReactNode {
  const value: NodeIdentityContextValue = given ?? {
    identity: publicKey ? { publicKey, address } : null,
    isLoading: false,
    error: null,
    sign: (message) => (publicKey && sign ? sign(message) : Promise.resolve(null)),
    refetch: () => {},
  };
  return <NodeIdentityContext.Provider value={value}>{children}</NodeIdentityContext.Provider>;
}

/** A finished sponsorship check with the given fields (sponsored unless told). */
export function TestSponsorshipProvider({
  value,
  children,
}: {
  value?: Partial<SponsorshipContextValue>;
  children?: ReactNode;
}): ReactNode {
  const full: SponsorshipContextValue = {
    isSponsored: true,
    isChecking: false,
    hasChecked: true,
    error: null,
    sponsorPubkey: null,
    detail: null,
    pendingClaim: null,
    refresh: async () => {},
    ...value,
  };
  return <SponsorshipContext.Provider value={full}>{children}</SponsorshipContext.Provider>;
}
