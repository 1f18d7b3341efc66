// How the page reaches the shell's commands: the framework's injected
// invoke function, which resolves with the command's result and rejects with
// its error text.
export type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

interface WebframeGlobal {
  __WEBFRAME__?: { invoke?: Invoke };
}

/** The injected invoke, or one that always fails when the page runs outside the shell. */
export function shellInvoke(win: Window): Invoke {
  const injected = (win as unknown as WebframeGlobal).__WEBFRAME__?.invoke;
  if (typeof injected === 'function') return injected.bind((win as unknown as WebframeGlobal).__WEBFRAME__);
  return () => Promise.reject('not running in the shell');
}

/** A field of a command result as text; anything else is the empty text. */
export function textField(record: unknown, field: string): string {
  if (!record || typeof record !== 'object') return '';
  const value = (record as Record<string, unknown>)[field];
  return typeof value === 'string' ? value : '';
}
