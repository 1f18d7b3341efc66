// A table of host command handlers standing in for window.__WEBFRAME__: the
// host itself cannot run inside jsdom (the native end-to-end test drives it).
export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  handlers: Record<string, Handler>;
  calls: Array<{ name: string; args: Record<string, unknown> }>;
  /** The calls of one command, in order. */
  callsOf(name: string): Array<Record<string, unknown>>;
  /** The messages written through write_client_log. */
  logs(): string[];
}

export const ADDRESS = `vx1${'q'.repeat(59)}`;

export function defaultHandlers(): Record<string, Handler> {
  return {
    write_client_log: () => null,
    get_network: () => 'testnet',
    get_data_dir: () => '/home/user/.config/korvalent-testnet',
    check_identity: () => ({ exists: true, address: ADDRESS }),
    set_network: () => null,
    reset_identity: () => null,
    start_node: () => null,
    get_rpc_endpoint: () => 'http://127.0.0.1:19736',
    get_rpc_auth: () => 'Basic X19jb29raWVfXzpzZWNyZXQ=',
    create_identity: () => ({ exists: true, address: ADDRESS }),
    get_node_status: () => ({ running: true, rpc_port: 19736, peer_count: 3, network: 'testnet' }),
    list_apps: () => [
      { id: 'forum', name: 'Forum', icon: null, version: '0.1.0' },
      { id: 'chat', name: 'Chat', icon: '/opt/apps/chat/icon.png', version: '0.1.0' },
    ],
    launch_app: () => null,
    has_saved_window_size: () => true,
    fit_window_to: () => null,
    take_pending_deeplink: () => null,
  };
}

/** Installs the fake bridge; a handler that throws makes its command fail with that value. */
export function installFakeHost(overrides: Record<string, Handler> = {}): FakeHost {
  const handlers = { ...defaultHandlers(), ...overrides };
  const calls: FakeHost['calls'] = [];
  window.__WEBFRAME__ = {
    invoke: (name, args) => {
      calls.push({ name, args });
      const handler = handlers[name];
      if (!handler) return Promise.reject(`Unknown command: ${name}`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
  };
  return {
    handlers,
    calls,
    callsOf: (name) => calls.filter((c) => c.name === name).map((c) => c.args),
    logs: () => calls.filter((c) => c.name === 'write_client_log').map((c) => String(c.args.message)),
  };
}

/** A command answer that the test releases by hand. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
