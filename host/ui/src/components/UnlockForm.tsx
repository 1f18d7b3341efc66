// The unlock stage's screen: password, network, and the way out when the
// password is forgotten.
import { useEffect, useRef, useState, type FormEvent } from 'react';

import type { IdentityStatus } from '../lib/types';
import { Logo } from './Logo';
import { NetworkField } from './NetworkSelect';

export interface UnlockFormProps {
  identity: IdentityStatus | null;
  network: string;
  unlocking: boolean;
  error: string | null;
  /** A plain word above the form, such as why the node must be started again. */
  notice?: string | null;
  onSubmit: (password: string) => void;
  onNetworkChange: (network: string) => void;
  onStartFresh: () => void;
}

export function UnlockForm(props: UnlockFormProps) {
  const { identity, unlocking } = props;
  // A network switch or start-fresh leaves this screen, so both start empty
  // whenever it shows again.
  const [password, setPassword] = useState('');
  const [resetConfirmShown, setResetConfirmShown] = useState(false);
  // A refused password brings the user back to the field, ready to type.
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (props.error && !unlocking) field.current?.focus();
  }, [props.error, unlocking]);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (unlocking || password === '') return;
    props.onSubmit(password);
  };
  return (
    <div className="screen screen-form">
      <div className="form-column">
        <Logo size={80} />
        <h1>Welcome back</h1>
        <p className="muted">Enter your password to unlock your identity and start your node.</p>
        {identity?.address ? <div className="address-panel">{identity.address}</div> : null}
        {props.notice ? (
          <div className="notice-box" role="status">
            {props.notice}
          </div>
        ) : null}
        <form onSubmit={submit}>
          <NetworkField network={props.network} disabled={unlocking} onChange={props.onNetworkChange} />
          <div className="field">
            <label htmlFor="unlockPassword">Password</label>
            <input
              id="unlockPassword"
              ref={field}
              type="password"
              placeholder="Enter your password"
              autoFocus
              value={password}
              disabled={unlocking}
              onChange={(e) => setPassword(e.target.value)}
            />
          </div>
          {props.error ? (
            <div className="error-box" role="alert">
              {props.error}
            </div>
          ) : null}
          <button type="submit" className="btn btn-primary btn-full" disabled={unlocking || password === ''}>
            {unlocking ? 'Unlocking...' : 'Unlock & Connect'}
          </button>
        </form>
        {resetConfirmShown ? (
          <div className="reset-confirm">
            <p>
              Your current identity will be archived (not deleted) and you'll create a new one. Anything tied to the old
              identity stays with it.
            </p>
            <div className="button-row">
              <button type="button" className="btn btn-primary" onClick={props.onStartFresh}>
                Yes, start fresh
              </button>
              <button type="button" className="btn" onClick={() => setResetConfirmShown(false)}>
                Cancel
              </button>
            </div>
          </div>
        ) : (
          <button
            type="button"
            className="link-button"
            disabled={unlocking}
            onClick={() => setResetConfirmShown(true)}
          >
            Forgot your password? Start fresh with a new identity
          </button>
        )}
      </div>
    </div>
  );
}
