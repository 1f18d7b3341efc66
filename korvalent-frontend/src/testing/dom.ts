// Helpers for the runtime's jsdom tests: waiting for real I/O while the
// page's timers are faked, and pretending to be framed by the shell page.
import { act } from '@testing-library/react';

const realSetTimeout = globalThis.setTimeout;

/** Waits in real time (fake timers untouched) until `check` holds. */
export async function until(check: () => boolean, what = 'the condition', ms = 10_000): Promise<void> {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await act(() => new Promise<void>((resolve) => realSetTimeout(resolve, 5)));
  }
}

/** Lets pending I/O and promise chains run for a little real time. */
export function settle(ms = 100): Promise<void> {
  return act(() => new Promise<void>((resolve) => realSetTimeout(resolve, ms)));
}

/** Makes the window report a different top window (framed) or its own. */
export function setEmbedded(embedded: boolean): void {
  const self = window;
  Object.defineProperty(window, 'top', { configurable: true, get: () => (embedded ? {} : self) });
}

/** A message from the shell page (same origin by default). */
export function postFromParent(data: unknown, origin = window.location.origin): void {
  act(() => {
    window.dispatchEvent(new MessageEvent('message', { data, origin, source: window.parent }));
  });
}

/**
 * Starts the page-global parent configuration store afresh, as a new page
 * would: it keeps what earlier tests posted for the life of the page.
 */
export function resetSharedParentConfigStore(): void {
  const key = Symbol.for('korvalent.parentConfigStore');
  const holder = globalThis as unknown as Record<symbol, { dispose(): void } | undefined>;
  holder[key]?.dispose();
  delete holder[key];
}
