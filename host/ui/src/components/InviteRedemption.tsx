// The screen that redeems a pending invite once the node runs.
import { useEffect, useRef, useState } from 'react';

import type { InvitePayload } from '../lib/invite';
import { nodeCaller } from '../lib/nodeRpc';
import { redeemInvite, redemptionErrorText, shortSponsor } from '../lib/redeem';
import { Logo } from './Logo';
import { ProgressBar } from './Screens';

type Phase = 'working' | 'pending' | 'already' | 'done' | 'error';

const FIRST_PROGRESS = 'Connecting to your node...';

export interface InviteRedemptionProps {
  invite: InvitePayload;
  rpcEndpoint: string;
  rpcAuth: string;
  onDone: () => void;
}

export function InviteRedemption({ invite, rpcEndpoint, rpcAuth, onDone }: InviteRedemptionProps) {
  const [phase, setPhase] = useState<Phase>('working');
  const [progress, setProgress] = useState(FIRST_PROGRESS);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [dmSent, setDmSent] = useState(false);
  const [sponsor, setSponsor] = useState(invite.sponsor);
  const [attempt, setAttempt] = useState(0);
  const startedAttempt = useRef(-1);
  // A newer invite replaces this one for the next attempt, not the run under way.
  const latest = useRef({ invite, rpcEndpoint, rpcAuth });
  latest.current = { invite, rpcEndpoint, rpcAuth };

  useEffect(() => {
    if (startedAttempt.current === attempt) return;
    startedAttempt.current = attempt;
    const run = latest.current;
    redeemInvite(run.invite, nodeCaller(run.rpcEndpoint, run.rpcAuth), setProgress).then(
      (outcome) => {
        setSponsor(outcome.sponsor);
        if (outcome.status === 'pending' || outcome.status === 'already') {
          setPhase(outcome.status);
        } else {
          setDmSent(outcome.dmSent);
          setPhase('done');
        }
      },
      (error: unknown) => {
        setErrorText(redemptionErrorText(error));
        setPhase('error');
      },
    );
  }, [attempt]);

  const tryAgain = () => {
    setErrorText(null);
    setPhase('working');
    setProgress(FIRST_PROGRESS);
    setAttempt((n) => n + 1);
  };

  return (
    <div className="screen screen-form">
      <div className="form-column redemption" role="status" aria-live="polite">
        <Logo size={80} />
        {phase === 'working' ? (
          <>
            <ProgressBar />
            <h1>Redeeming your invite</h1>
            <p className="muted">{progress}</p>
          </>
        ) : null}
        {phase === 'done' ? (
          <>
            <h1>You're in</h1>
            <p>
              Sponsored by <span className="mono">{shortSponsor(sponsor)}</span>
            </p>
            <p>
              {dmSent
                ? "We've sent your friend a message request, so there's already a conversation waiting for you. Say hi!"
                : "You're all set. (We couldn't start a chat with your friend automatically — you can message them from their profile later.)"}
            </p>
            <button type="button" className="btn btn-primary btn-full" onClick={onDone}>
              Start exploring
            </button>
          </>
        ) : null}
        {phase === 'pending' ? (
          <>
            <h1>Almost there</h1>
            <p>
              Your request went through, but this invite needs your friend's approval before you can post. You'll be in
              as soon as they accept — usually within a day.
            </p>
            <button type="button" className="btn btn-primary btn-full" onClick={onDone}>
              Continue
            </button>
          </>
        ) : null}
        {phase === 'already' ? (
          <>
            <h1>You're already sponsored</h1>
            <p>You're already part of Korvalent on this network — no invite needed.</p>
            <button type="button" className="btn btn-primary btn-full" onClick={onDone}>
              Continue
            </button>
          </>
        ) : null}
        {phase === 'error' ? (
          <>
            <h1>That invite didn't work</h1>
            <div className="error-box" role="alert">
              {errorText}
            </div>
            <p className="muted">Your new identity is safe — this only affects the invite.</p>
            <div className="button-row">
              <button type="button" className="btn btn-primary" onClick={tryAgain}>
                Try again
              </button>
              <button type="button" className="btn" onClick={onDone}>
                Skip for now
              </button>
            </div>
          </>
        ) : null}
      </div>
    </div>
  );
}
