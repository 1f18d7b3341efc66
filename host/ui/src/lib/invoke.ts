// The command-call module: every host command goes through the page-side
// invoke function that the web-view layer injects into the top frame.

export type CommandArgs = Record<string, unknown>;

interface WebframeBridge {
  invoke(name: string, args: CommandArgs): Promise<unknown>;
}

declare global {
  interface Window {
    __WEBFRAME__?: WebframeBridge;
  }
}

// Resolves with the command's JSON result; rejects with its error value,
// which for every host command is the error text.
export function invoke<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  const bridge = window.__WEBFRAME__;
  if (!bridge || typeof bridge.invoke !== 'function') {
    return Promise.reject(new Error('The command bridge is not available'));
  }
  try {
    return bridge.invoke(command, args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}
