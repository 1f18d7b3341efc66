// The onboarding stage's screen: a display name, a password and, optionally,
// an invite to redeem once the node runs.
import { INVITE_BASE_URL } from 'korvalent-frontend/formats';
import type { FormEvent } from 'react';

import { Logo } from './Logo';
import { NetworkField } from './NetworkSelect';

/** Where the product's web site serves invite links: the page the apps' invite links name. */
export const INVITE_LINK_PREFIX = INVITE_BASE_URL;

export interface OnboardingFormProps {
  network: string;
  onNetworkChange: (network: string) => void;
  displayName: string;
  onDisplayNameChange: (name: string) => void;
  password: string;
  onPasswordChange: (password: string) => void;
  confirmPassword: string;
  onConfirmPasswordChange: (password: string) => void;
  creating: boolean;
  error: string | null;
  inviteFieldShown: boolean;
  onShowInviteField: () => void;
  inviteCode: string;
  onInviteCodeChange: (code: string) => void;
  inviteError: string | null;
  onSubmit: () => void;
}

export function OnboardingForm(props: OnboardingFormProps) {
  const { creating } = props;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (creating) return;
    props.onSubmit();
  };
  return (
    <div className="screen screen-form">
      <div className="form-column">
        <Logo size={80} />
        <h1>Welcome to Korvalent</h1>
        <p className="muted">A truly decentralized social network - no servers, no ads, no algorithms.</p>
        <form onSubmit={submit}>
          <NetworkField network={props.network} disabled={creating} onChange={props.onNetworkChange} />
          <div className="field">
            <label htmlFor="displayName">Display Name</label>
            <input
              id="displayName"
              type="text"
              placeholder="How others will see you"
              value={props.displayName}
              disabled={creating}
              onChange={(e) => props.onDisplayNameChange(e.target.value)}
            />
          </div>
          <div className="field">
            <label htmlFor="password">Password</label>
            <input
              id="password"
              type="password"
              placeholder="Protects your identity"
              value={props.password}
              disabled={creating}
              onChange={(e) => props.onPasswordChange(e.target.value)}
            />
            <p className="hint">Used to encrypt your private key locally</p>
          </div>
          <div className="field">
            <label htmlFor="confirmPassword">Confirm Password</label>
            <input
              id="confirmPassword"
              type="password"
              placeholder="Re-enter password"
              value={props.confirmPassword}
              disabled={creating}
              onChange={(e) => props.onConfirmPasswordChange(e.target.value)}
            />
          </div>
          {props.inviteFieldShown ? (
            <div className="field">
              <label htmlFor="inviteCode">Invite code (optional)</label>
              <input
                id="inviteCode"
                type="text"
                placeholder="Paste your invite code or link"
                autoComplete="off"
                spellCheck={false}
                value={props.inviteCode}
                disabled={creating}
                onChange={(e) => props.onInviteCodeChange(e.target.value)}
              />
              <p className="hint">
                Paste the code your friend sent, or the whole {INVITE_LINK_PREFIX} link. We'll get you sponsored
                automatically.
              </p>
              {props.inviteError ? <div className="error-box">{props.inviteError}</div> : null}
            </div>
          ) : (
            <button type="button" className="link-button" disabled={creating} onClick={props.onShowInviteField}>
              Have an invite code?
            </button>
          )}
          {props.error ? <div className="error-box">{props.error}</div> : null}
          <div className="warning-box">
            <strong>Important:</strong> Your password cannot be recovered. If you forget it, you will permanently lose
            access to your identity, content, and reputation. Please use a strong password and store it safely.
          </div>
          <button type="submit" className="btn btn-primary btn-full" disabled={creating}>
            {creating ? 'Creating Identity...' : 'Create Identity & Join'}
          </button>
        </form>
        <div className="info-block">
          <h3>What happens next?</h3>
          <ul>
            <li>Your identity is created locally on your machine</li>
            <li>A local node starts and connects to the network</li>
            <li>You can browse and post in decentralized spaces</li>
          </ul>
          <p className="info-footnote">
            <em>There are no accounts, no servers, no company. You own your data.</em>
          </p>
        </div>
      </div>
    </div>
  );
}
