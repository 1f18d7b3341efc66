// The Chromium page of the shared features' benchmark; figures in window.__bench.
import { runSharedBench } from './shared-suite';

declare global {
  interface Window {
    __bench?: unknown;
  }
}

runSharedBench().then(
  (r) => (window.__bench = r),
  (e: unknown) => (window.__bench = { error: e instanceof Error ? e.message : String(e) }),
);
