// The unlock stage's screen: password, network, and the way out when the
// password is forgotten.
import { useEffect, useRef, useState, type FormEvent } from 'react';

import type { IdentityStatus } from '../lib/types';
import { Logo } from './Logo';
import { NetworkField } from './NetworkSelect';
import { StartFresh } from './StartFresh';

export interface UnlockFormProps {
  identity: IdentityStatus | null;
  network: string;
  unlocking: boolean;
  error: string | null;
  /** Why the node must be started again: the form then starts this network's node, with no network choice. */
  notice?: string | null;
  onSubmit: (password: string) => void;
  onNetworkChange: (network: string) => void;
  onStartFresh: () => void;
}

export function UnlockForm(props: UnlockFormProps) {
  const { identity, unlocking } = props;
  // A network switch or start-fresh leaves this screen, so the password
  // starts empty whenever it shows again.
  const [password, setPassword] = useState('');
  // A refused password brings the user back to an empty field, ready to type.
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!props.error || unlocking) return;
    setPassword('');
    field.current?.focus();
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
          {/* Starting the stopped node again is about this network's node alone. */}
          {props.notice ? null : (
            <NetworkField network={props.network} disabled={unlocking} onChange={props.onNetworkChange} />
          )}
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
        <StartFresh
          label="Forgot your password? Start fresh with a new identity"
          disabled={unlocking}
          onStartFresh={props.onStartFresh}
        />
      </div>
    </div>
  );
}
