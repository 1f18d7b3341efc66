// The screens of the stages that have no form: checking, starting, error and
// the ready stage before the node connection is known.
import { Logo } from './Logo';

export function CheckingScreen() {
  return (
    <div className="screen screen-centered">
      <Logo floating />
      <h1>Korvalent</h1>
      <p className="muted">Checking setup...</p>
    </div>
  );
}

export function StartingScreen() {
  return (
    <div className="screen screen-centered">
      <Logo floating />
      <h1>Starting your node...</h1>
      <p className="muted">Connecting to the Korvalent network</p>
      <ProgressBar />
    </div>
  );
}

export function ProgressBar() {
  return (
    <div className="progress" aria-hidden="true">
      <div className="progress-fill" />
    </div>
  );
}

export function ErrorScreen({ error, onRetry }: { error: string | null; onRetry: () => void }) {
  return (
    <div className="screen screen-centered">
      <div className="error-badge" aria-hidden="true">
        !
      </div>
      <h1>Something went wrong</h1>
      <pre className="error-box error-code">{error ?? ''}</pre>
      <button type="button" className="btn btn-primary" onClick={onRetry}>
        Retry
      </button>
    </div>
  );
}

export function WaitingScreen() {
  return (
    <div className="screen screen-centered">
      <h2>Waiting for node connection...</h2>
    </div>
  );
}
