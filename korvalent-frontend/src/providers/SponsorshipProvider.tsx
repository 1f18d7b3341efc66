// The sponsorship state of the current identity: a provider that checks and
// re-checks while unsponsored, and a lighter flag that asks once per change.
// The client's profile says how an answer counts and how often to re-check.
import { type ReactNode, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';

import { useClientProfile } from '../client/profile';
import {
  getMyClaimStatus,
  getSponsorshipInfo,
  isSponsoredResult,
  onSponsorshipChanged,
  type PendingClaimInfo,
  pendingClaimOf,
  type SponsorshipDetail,
  sponsorshipDetail,
  type SponsorshipRpc,
  type SponsorshipState,
} from '../sponsorship/sponsorship';
import { SponsorshipContext, type SponsorshipContextValue } from './contexts';
import { errorMessage } from '../rpc/rpcErrors';

export type { SponsorshipContextValue } from './contexts';

/** What the state needs of the node connection (RpcProvider's value has it). */
export interface SponsorshipConnection {
  rpc: SponsorshipRpc | null;
  connected: boolean;
  authReady?: boolean;
}

export interface SponsorshipProviderProps {
  connection: SponsorshipConnection;
  publicKey: string | null | undefined;
  /** Whether the identity is valid (default: a key is present). */
  identityValid?: boolean;
  children?: ReactNode;
}


export function SponsorshipProvider({
  connection,
  publicKey,
  identityValid = !!publicKey,
  children,
}: SponsorshipProviderProps): ReactNode {
  const { rpc, connected } = connection;
  const options = useClientProfile().sponsorship;
  const ready = !!publicKey && !!rpc && connected && (!options.waitsForAuth || connection.authReady === true);
  const [isSponsored, setIsSponsored] = useState<SponsorshipState>(null);
  const [isChecking, setIsChecking] = useState(false);
  const [hasChecked, setHasChecked] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sponsorPubkey, setSponsorPubkey] = useState<string | null>(null);
  const [detail, setDetail] = useState<SponsorshipDetail | null>(null);
  const [pendingClaim, setPendingClaim] = useState<PendingClaimInfo | null>(null);
  // A result that arrives after the identity or connection changed is dropped.
  const generation = useRef(0);

  const check = useCallback(async (): Promise<void> => {
    if (!ready || !identityValid || !rpc || !publicKey) return;
    const mine = generation.current;
    setIsChecking(true);
    setError(null);
    try {
      const info = await getSponsorshipInfo(rpc, publicKey);
      if (mine !== generation.current) return;
      const sponsored = isSponsoredResult(info, options);
      setIsSponsored(sponsored);
      setSponsorPubkey(typeof info.sponsor_pubkey === 'string' ? info.sponsor_pubkey : null);
      setDetail(sponsorshipDetail(info));
      if (sponsored) {
        setPendingClaim(null);
      } else {
        let claim: PendingClaimInfo | null = null;
        try {
          claim = pendingClaimOf(await getMyClaimStatus(rpc, publicKey));
        } catch {
          claim = null;
        }
        if (mine === generation.current) setPendingClaim(claim);
      }
    } catch (e) {
      if (mine !== generation.current) return;
      setError(errorMessage(e, 'Failed to check sponsorship'));
      setIsSponsored(false);
    } finally {
      if (mine === generation.current) {
        setIsChecking(false);
        setHasChecked(true);
      }
    }
  }, [ready, identityValid, rpc, publicKey, options]);

  useEffect(() => {
    generation.current += 1;
    setHasChecked(false);
    setIsChecking(false);
    if (ready && identityValid) {
      void check();
    } else {
      setIsSponsored(null);
      setSponsorPubkey(null);
      setDetail(null);
      setPendingClaim(null);
    }
  }, [check, ready, identityValid]);

  useEffect(() => {
    if (isSponsored !== false || !ready || !identityValid || !options.recheckMs) return;
    const timer = setInterval(() => void check(), options.recheckMs);
    return () => clearInterval(timer);
  }, [isSponsored, ready, identityValid, check, options.recheckMs]);

  const value = useMemo<SponsorshipContextValue>(
    () => ({ isSponsored, isChecking, hasChecked, error, sponsorPubkey, detail, pendingClaim, refresh: check }),
    [isSponsored, isChecking, hasChecked, error, sponsorPubkey, detail, pendingClaim, check],
  );
  return <SponsorshipContext.Provider value={value}>{children}</SponsorshipContext.Provider>;
}

export function useSponsorship(): SponsorshipContextValue {
  const value = useContext(SponsorshipContext);
  if (!value) throw new Error('useSponsorship must be used within a SponsorshipProvider');
  return value;
}

/**
 * The lighter flag: one get_sponsorship_info per change of the connection
 * or key (and after an approval made in this page); undetermined while it
 * cannot be told or after a failed check.
 */
export function useIsSponsored(
  connection: SponsorshipConnection,
  publicKey: string | null | undefined,
): SponsorshipState {
  const { rpc, connected } = connection;
  const options = useClientProfile().sponsorship;
  const [flag, setFlag] = useState<SponsorshipState>(null);
  const [asked, setAsked] = useState(0);

  useEffect(() => onSponsorshipChanged(() => setAsked((n) => n + 1)), []);

  useEffect(() => {
    let current = true;
    setFlag(null);
    if (!rpc || !connected || !publicKey) return;
    getSponsorshipInfo(rpc, publicKey).then(
      (info) => {
        if (current) setFlag(isSponsoredResult(info, options));
      },
      () => {
        if (current) setFlag(null);
      },
    );
    return () => {
      current = false;
    };
  }, [rpc, connected, publicKey, options, asked]);

  return flag;
}
