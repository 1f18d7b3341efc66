// The identity page's invite redemption: once the identity just created is
// stored and the node connected, claim the invite with that identity's own
// key pair and introduce the newcomer to the sponsor. The page hands over
// no seed or key; they are read from the identity store's record.
import {
  REDEMPTION_STATUS,
  inviteRedemptionErrorText,
  inviteSponsorLabel,
  isWasmLoaded,
  redeemInviteWithKey,
  usePrivateSpaceKeys,
  useIdentityContext,
  useRpc,
  useSponsorship,
  type IdentityInviteSlot,
  type InviteRedemptionProps,
} from 'korvalent-frontend';
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { requestArgs, useRequestDM } from '../hooks/directMessages';
import '../social.css';

// A browser identity cannot start a conversation from a profile; it answers the requests that reach its inbox.
export const INVITE_DM_NOT_SENT =
  "You're all set. (We couldn't start a chat with your friend automatically \u2014 when they message you, their request waits for you under Messages.)";

type Stage = 'waiting' | 'claiming' | 'sending-dm' | 'done' | 'pending' | 'error';

export function InviteRedemption({ invite, onDone }: InviteRedemptionProps): ReactNode {
  const { identity } = useIdentityContext();
  const { rpc, connected } = useRpc();
  const { refresh } = useSponsorship();
  const { request } = useRequestDM();
  const keys = usePrivateSpaceKeys(identity?.publicKey ?? null);
  const [stage, setStage] = useState<Stage>('waiting');
  const [status, setStatus] = useState<string>(REDEMPTION_STATUS.connecting);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [dmSent, setDmSent] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const started = useRef(-1);
  // The latest helpers for an attempt under way; a new render does not restart it.
  const latest = useRef({ request, keys, refresh });
  latest.current = { request, keys, refresh };

  const ready = Boolean(rpc && connected && isWasmLoaded() && identity?.seed && identity.publicKey);
  useEffect(() => {
    if (!ready || !rpc || !identity || started.current === attempt) return;
    started.current = attempt;
    setStage('claiming');
    redeemInviteWithKey(invite, {
      rpc,
      seed: identity.seed,
      publicKey: identity.publicKey,
      onStatus: (text) => {
        setStatus(text);
        if (text === REDEMPTION_STATUS.introducing) setStage('sending-dm');
      },
      recheckSponsorship: () => void latest.current.refresh(),
      sendIntroduction: (params) => latest.current.request(requestArgs(params)),
      storeSpaceKey: (r) => latest.current.keys.storeSpaceKey(r.spaceId, r.spaceKey, r.inviter, r.keyVersion, r.name),
    }).then(
      (outcome) => {
        setDmSent(outcome.dmSent);
        setStage(outcome.status === 'approved' ? 'done' : 'pending');
      },
      (error: unknown) => {
        setErrorText(inviteRedemptionErrorText(error));
        setStage('error');
      },
    );
  }, [ready, rpc, identity, invite, attempt]);

  const tryAgain = () => {
    setErrorText(null);
    setStatus(REDEMPTION_STATUS.connecting);
    setStage('waiting');
    setAttempt((n) => n + 1);
  };

  let content: ReactNode;
  if (stage === 'done') {
    content = (
      <>
        <h2>You&apos;re in {'\u2014'} sponsored by {inviteSponsorLabel(invite.sponsor)}</h2>
        <p>
          {dmSent
            ? "We've sent your friend a message request, so there's already a conversation waiting for you. Say hi!"
            : INVITE_DM_NOT_SENT}
        </p>
        <button type="button" className="kv-button kv-button-primary" onClick={onDone}>
          Start exploring
        </button>
      </>
    );
  } else if (stage === 'pending') {
    content = (
      <>
        <h2>Almost there</h2>
        <p>
          Your request went through, but this invite needs your friend&apos;s approval before you can post. You&apos;ll be in as
          soon as they accept {'\u2014'} usually within a day.
        </p>
        <button type="button" className="kv-button kv-button-primary" onClick={onDone}>
          Continue
        </button>
      </>
    );
  } else if (stage === 'error') {
    content = (
      <>
        <h2>That invite didn&apos;t work</h2>
        <p className="kv-error-text" role="alert">
          {errorText}
        </p>
        <p className="feed-muted">Your new identity is safe {'\u2014'} this only affects the invite.</p>
        <div className="kv-actions">
          <button type="button" className="kv-button kv-button-primary" onClick={tryAgain}>
            Try again
          </button>
          <button type="button" className="kv-button" onClick={onDone}>
            Skip for now
          </button>
        </div>
      </>
    );
  } else {
    content = (
      <>
        <span className="kv-spinner" aria-hidden="true" />
        <h2>Redeeming your invite</h2>
        <p className="feed-muted">{status}</p>
      </>
    );
  }
  return (
    <section className="kv-card feed-redemption" role="status" aria-live="polite">
      {content}
    </section>
  );
}

/** What the feed hands its identity page. */
export const FEED_INVITE_SLOT: IdentityInviteSlot = { Redemption: InviteRedemption };
