// The error boundary every client's root carries, and the chat's start-up screen.
import { Component, type ErrorInfo, type ReactNode } from 'react';

const WASM_HINT = 'This may be a WASM loading issue. Try reloading the page or check that your browser supports WebAssembly.';
const CORE_HINT = 'The Korvalent core library failed to initialize. This may be due to browser compatibility issues or network problems.';

export interface ErrorPageOptions {
  /** The hint under the message for a failure the client knows, else null. */
  hint(message: string): string | null;
  /** Whether the page is announced as an alert. */
  alert: boolean;
  /** One "Try again" (false), or also a reload of the page. */
  reload: boolean;
}

/** The hint for a failure in loading WebAssembly modules. */
export const wasmErrorHint = (message: string): string | null => (/wasm|webassembly|module/i.test(message) ? WASM_HINT : null);
/** The hint for a core that failed to start. */
export const coreErrorHint = (message: string): string | null => (message.includes('WASM') ? CORE_HINT : null);
export const noErrorHint = (): null => null;

export interface ErrorBoundaryProps {
  options: Readonly<ErrorPageOptions>;
  children?: ReactNode;
  /** The forum's client logger; the others log to the console. */
  logError?: (message: string, details: { stack?: string; componentStack?: string }) => void;
  reload?: () => void;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, { error: Error | null }> {
  override state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: Error): { error: Error } {
    return { error };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    if (this.props.logError) {
      this.props.logError(error.message, { stack: error.stack, componentStack: info.componentStack ?? undefined });
    } else {
      console.error('ErrorBoundary caught an error:', error, info);
    }
  }

  override render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    const message = error.message || 'An unexpected error occurred';
    const { options } = this.props;
    const hint = options.hint(error.message ?? '');
    const retry = () => this.setState({ error: null });
    const reload = this.props.reload ?? (() => window.location.reload());
    return (
      <div className="kv-root kv-fullscreen" role={options.alert ? 'alert' : undefined}>
        <div className="kv-panel kv-error-page">
          <h2>Something went wrong</h2>
          <p className="kv-error-text">{message}</p>
          {hint ? <p className="kv-muted">{hint}</p> : null}
          {!options.reload ? (
            <button type="button" className="kv-button kv-button-primary" onClick={retry}>
              Try again
            </button>
          ) : (
            <p className="kv-row">
              <button type="button" className="kv-button kv-button-primary" onClick={retry}>
                Try Again
              </button>
              <button type="button" className="kv-button" onClick={reload}>
                Reload Page
              </button>
            </p>
          )}
        </div>
      </div>
    );
  }
}

/** The chat's start-up screen. */
export function Loading(): ReactNode {
  return (
    <div className="kv-root kv-fullscreen">
      <span role="status" aria-label="Loading" className="kv-row kv-dots">
        <span className="kv-dot kv-ok" />
        <span className="kv-dot kv-ok" />
        <span className="kv-dot kv-ok" />
      </span>
      <p>Loading Korvalent...</p>
    </div>
  );
}
