// The screen for an identity file that cannot be read: the host's reason,
// where the file is, and the ways on that the unlock form offers (start
// fresh, another network). "Retry" reads the file anew, for a user who has
// put a good copy back.
import { Logo } from './Logo';
import { NetworkField } from './NetworkSelect';
import { StartFresh } from './StartFresh';

export interface UnreadableIdentityProps {
  /** Why the host could not read the file. */
  reason: string;
  /** The file's path, when the host could say where it is. */
  file: string | null;
  network: string;
  /** A failed start fresh or network switch. */
  error: string | null;
  onNetworkChange: (network: string) => void;
  onStartFresh: () => void;
  onRetry: () => void;
}

export function UnreadableIdentity(props: UnreadableIdentityProps) {
  return (
    <div className="screen screen-form">
      <div className="form-column">
        <Logo size={80} />
        <h1>Your identity can't be read</h1>
        <p className="muted">
          The identity file of this network cannot be read, so it cannot be unlocked. Start fresh with a new identity,
          or switch to another network.
        </p>
        <pre className="error-box error-code">{props.reason}</pre>
        {props.file ? (
          <p className="file-note">
            The file is <span className="address-panel path-panel">{props.file}</span>
          </p>
        ) : null}
        <form className="unreadable-actions" onSubmit={(event) => event.preventDefault()}>
          <NetworkField network={props.network} disabled={false} onChange={props.onNetworkChange} />
        </form>
        {props.error ? (
          <div className="error-box" role="alert">
            {props.error}
          </div>
        ) : null}
        <StartFresh
          label="Start fresh with a new identity"
          className="btn btn-primary btn-full"
          onStartFresh={props.onStartFresh}
        />
        <button type="button" className="link-button" onClick={props.onRetry}>
          Retry
        </button>
      </div>
    </div>
  );
}
