// The page side of the command bridge: one typed `invoke` for every page
// that calls native commands (the desktop UI and the shell page). The
// web-view layer injects `window.__WEBFRAME__.invoke(name, args)` into the
// top frame; each command resolves with its JSON result or rejects with its
// error text, exactly as the native side gives it, for example
// "command start_node missing required key password",
// "invalid args `key` for command `shared_storage_write`: the key is empty",
// "Command nope not found".

/** The arguments a command takes: a JSON object. */
export type CommandArgs = Record<string, unknown>;

/** A command's arguments and result as the native side reads and gives them. */
export interface CommandSignature {
  args: CommandArgs;
  result: unknown;
}

/** A table of commands by name, such as HostCommands. */
export type CommandMap<C> = { [K in keyof C]: CommandSignature };

/** The function the web-view layer injects, and what test fakes stand in for. */
export type RawInvoke = (name: string, args: CommandArgs) => Promise<unknown>;

declare global {
  interface Window {
    __WEBFRAME__?: { invoke: RawInvoke };
  }
}

// A command whose arguments may all be left out can be called with none
// ("{} extends" asks exactly that: no key of the arguments is required).
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
type ArgsParam<S extends CommandSignature> = {} extends S['args'] ? [args?: S['args']] : [args: S['args']];

export type Invoke<C extends CommandMap<C>> = <K extends keyof C & string>(
  name: K,
  ...args: ArgsParam<C[K]>
) => Promise<C[K]['result']>;

// --- the host's commands ---------------------------------------------------

export interface IdentityStatus {
  exists: boolean;
  address: string | null;
}

export interface NodeStatus {
  running: boolean;
  rpc_port: number;
  peer_count: number;
  network: string;
}

export interface AppListEntry {
  id: string;
  name: string;
  icon: string | null;
  version: string;
}

type NoArgs = Record<string, never>;

export interface HostCommands {
  check_identity: { args: NoArgs; result: IdentityStatus };
  create_identity: { args: { name: string; password: string }; result: IdentityStatus };
  reset_identity: { args: NoArgs; result: null };
  start_node: { args: { password: string }; result: null };
  stop_node: { args: NoArgs; result: null };
  get_node_status: { args: NoArgs; result: NodeStatus };
  get_network: { args: NoArgs; result: string };
  set_network: { args: { network: string }; result: null };
  get_rpc_endpoint: { args: NoArgs; result: string };
  get_rpc_auth: { args: NoArgs; result: string };
  get_data_dir: { args: NoArgs; result: string };
  get_log_file_path: { args: NoArgs; result: string };
  write_client_log: { args: { client: string; level: string; message: string }; result: null };
  take_pending_deeplink: { args: NoArgs; result: string | null };
  take_screenshot: { args: { label: string }; result: string };
  list_apps: { args: NoArgs; result: AppListEntry[] };
  launch_app: { args: { appId: string }; result: null };
  open_external: { args: { url: string }; result: null };
  has_saved_window_size: { args: NoArgs; result: boolean };
  fit_window_to: { args: { width: number; height: number }; result: null };
}

// --- the shell's commands --------------------------------------------------

export interface RpcConfig {
  endpoint: string;
  auth: string;
  nodeAddress: string;
  nodeDisplayName: string;
}

/** Shared-storage changes since a revision: a null value is a removed key. */
export interface SharedChanges {
  revision: number;
  changes: Record<string, string | null>;
}

export interface ShellCommands {
  get_rpc_config: { args: NoArgs; result: RpcConfig };
  request_navigate: { args: { app: string; path: string }; result: null };
  poll_route: { args: NoArgs; result: string | null };
  focus_self: { args: NoArgs; result: null };
  open_external_url: { args: { url: string }; result: null };
  shared_storage_read: { args: { since: number }; result: SharedChanges };
  shared_storage_write: { args: { key: string; value: string | null }; result: { revision: number } };
  storage_protection_key: { args: NoArgs; result: string };
}

// --- the call ----------------------------------------------------------------

/** The rejection text when the page runs outside a web view of ours. */
export const NO_BRIDGE_TEXT = 'The command bridge is not available';

/**
 * A typed view of `raw`: arguments left out are sent as an empty object, and
 * a call that throws rejects with what it threw. The result types are what
 * the native side returns; a page that cannot trust its peer still checks.
 */
export function typedInvoke<C extends CommandMap<C>>(raw: RawInvoke): Invoke<C> {
  return ((name: string, args?: CommandArgs) => {
    try {
      return Promise.resolve(raw(name, args ?? {}));
    } catch (error) {
      return Promise.reject(error);
    }
  }) as Invoke<C>;
}

/**
 * The injected invoke of `win`, looked up at each call, so a page that
 * loads before or without the bridge fails its calls with NO_BRIDGE_TEXT.
 */
export function bridgeInvoke<C extends CommandMap<C>>(win?: Window): Invoke<C> {
  return typedInvoke<C>((name, args) => {
    const bridge = (win ?? window).__WEBFRAME__;
    if (!bridge || typeof bridge.invoke !== 'function') return Promise.reject(NO_BRIDGE_TEXT);
    return bridge.invoke(name, args);
  });
}

export type HostInvoke = Invoke<HostCommands>;
export type ShellInvoke = Invoke<ShellCommands>;

/** The host's commands, as the desktop UI calls them. */
export const hostInvoke: HostInvoke = bridgeInvoke<HostCommands>();
/** The shell's commands, as the shell page calls them. */
export const shellInvoke: ShellInvoke = bridgeInvoke<ShellCommands>();
