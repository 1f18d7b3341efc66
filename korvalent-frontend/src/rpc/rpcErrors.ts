// What a failed call means and how a page words it. The transport's
// RpcError carries the node's JSON-RPC code, the HTTP status and the kind of
// failure as fields; rpcFailure reads them. Only a value that kept nothing
// but the text (a hook's error string, a test double's Error) is read from
// the transport's texts ("RPC Error <code>: ...", "HTTP <status>: ... - "
// and the node's JSON body).
import { NODE_NOT_REACHED_TEXT } from './nodeReachability';
import { RpcError } from './rpcError';

export const RPC_CODES = {
  /** The method is absent: optional features are hidden. */
  METHOD_NOT_FOUND: -32601,
  /** Invalid parameters, also a failed proof-of-work check. */
  INVALID_PARAMS: -32602,
  CONTENT_NOT_FOUND: -32004,
  /** A content id that does not begin with "sha256:". */
  INVALID_CONTENT_ID: -32006,
  /** Authentication required (with HTTP 401). */
  AUTH_REQUIRED: -32001,
  /** Taken as an authentication failure. */
  AUTH_FAILED: -32002,
  /** Locked out by the node's rate limiter. */
  RATE_LIMITED: -32017,
} as const;

function messageOf(error: unknown): string | null {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : null;
}

/** The text of any thrown value, for tables that read texts. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/**
 * What is known of a failed call: 'node' a JSON-RPC refusal, 'http' an
 * HTTP error status, 'timeout' the time limit, 'unreachable' no node
 * answered, 'other' a failure that is no call's.
 */
export interface RpcFailure {
  kind: 'node' | 'http' | 'timeout' | 'unreachable' | 'other';
  /** The node's JSON-RPC code (also from the body of an HTTP refusal), or null. */
  code: number | null;
  /** The node's own message, '' when none. */
  reason: string;
  /** The HTTP status of an 'http' failure, else null. */
  status: number | null;
  /** The failure's text, as errorText gives it. */
  text: string;
}

const HTTP_STATUS_TEXT = /HTTP (\d{3})(?::|:?\s|$)/i;

/** What failed, from the transport's fields, else from its text. */
export function rpcFailure(error: unknown): RpcFailure {
  const text = errorText(error);
  if (error instanceof RpcError) {
    return { kind: error.kind, code: error.code, reason: error.reason, status: error.status, text };
  }
  const message = messageOf(error);
  const node = message === null ? null : nodeErrorInText(message);
  const http = message === null ? null : HTTP_STATUS_TEXT.exec(message);
  const status = http ? Number(http[1]) : null;
  const known = { code: node?.code ?? null, reason: node?.message ?? '', status, text };
  if (status !== null) return { kind: 'http', ...known };
  if (node) return { kind: 'node', ...known };
  if (isNetworkError(error) || (message !== null && isNetworkErrorText(message))) return { kind: 'unreachable', ...known };
  if (isTimeoutError(error)) return { kind: 'timeout', ...known };
  return { kind: 'other', ...known };
}

/** The words a page shows for a failure: a message and, where the client gives one, what to do. */
export interface ErrorWords {
  message: string;
  action?: string;
}

/**
 * A client's wording of failures, tried in this order; every member is
 * optional, and an empty wording shows an Error's own message, else
 * `fallback`.
 */
export interface ErrorWording {
  /** By the node's JSON-RPC code. */
  codes?: Readonly<Record<number, ErrorWords>>;
  /** A node code without a row shows the node's own words. */
  nodeWords?: boolean;
  /** By the HTTP status. */
  statuses?: Readonly<Record<number, ErrorWords>>;
  /** An HTTP status without a row. */
  otherStatus?(status: number): ErrorWords;
  /** No node answered. */
  unreachable?: ErrorWords;
  /** The call ran out of time. */
  timeout?: ErrorWords;
  /** By the failure's text, the first match: failures that carry no code, such as a hook's own. */
  texts?: ReadonlyArray<readonly [RegExp, ErrorWords]>;
  /** Any other failure, by its text. */
  other?(text: string): ErrorWords;
  /** Shown by the default `other` for a value that is no Error or has no message. */
  fallback?: string;
}

/** The words shown for any failure, in the client's wording. */
export function errorWords(error: unknown, wording: ErrorWording = {}): ErrorWords {
  const failure = rpcFailure(error);
  if (failure.code !== null) {
    const row = wording.codes?.[failure.code];
    if (row) return row;
    if (wording.nodeWords) return { message: failure.reason };
  }
  if (failure.status !== null) {
    const row = wording.statuses?.[failure.status];
    if (row) return row;
    if (wording.otherStatus) return wording.otherStatus(failure.status);
  }
  if (failure.kind === 'unreachable' && wording.unreachable) return wording.unreachable;
  if (failure.kind === 'timeout' && wording.timeout) return wording.timeout;
  const byText = wording.texts?.find(([pattern]) => pattern.test(failure.text));
  if (byText) return byText[1];
  if (wording.other) return wording.other(failure.text);
  return { message: errorMessage(error, wording.fallback ?? '') };
}

/**
 * What a failed action shows: the error's own message, else the action's
 * fallback text. It is errorWords without a wording, kept apart so that
 * what only needs it (a worker) carries none of the reading above.
 */
export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/**
 * A node's refusal in the node's own words, without the "Invalid params: "
 * class in front; any other failure as `errorMessage` gives it.
 */
export function refusalText(error: unknown, fallback: string): string {
  const failure = rpcFailure(error);
  if (failure.code === null) return errorMessage(error, fallback);
  const words = failure.reason.replace(/^Invalid params:\s*/i, '').trim();
  return words ? words.charAt(0).toUpperCase() + words.slice(1) : fallback;
}

export interface RpcErrorDetail {
  code: number;
  /** The node's message. */
  message: string;
}

/** The node's code and message carried by a failure, or null. */
export function rpcErrorDetail(error: unknown): RpcErrorDetail | null {
  const { code, reason } = rpcFailure(error);
  return code === null ? null : { code, message: reason };
}

// A text's node error, also inside a longer text (a hook's "Failed to load:
// ..."): the node's JSON-RPC body, else "RPC Error <code>: <message>".
function nodeErrorInText(text: string): RpcErrorDetail | null {
  const start = text.indexOf('{"jsonrpc"');
  if (start >= 0) {
    const body = nodeBody(text.slice(start));
    if (body) return body;
  }
  const rpc = /RPC Error (-?\d+): ?([^\n]*)/.exec(text);
  if (rpc) return { code: Number(rpc[1]), message: rpc[2]!.trim() };
  return null;
}

// The whole rest of the text as JSON, else its compact start (a body that
// more text follows).
function nodeBody(text: string): RpcErrorDetail | null {
  try {
    const body = JSON.parse(text) as { error?: { code?: unknown; message?: unknown } } | null;
    const code = body?.error?.code;
    const message = body?.error?.message;
    if (typeof code === 'number') return { code, message: typeof message === 'string' ? message : '' };
  } catch {
    const compact = /^\{"jsonrpc":"2\.0",(?:"id":[^,]*,)?"error":\{"code":(-?\d+),"message":"([^"]*)"/.exec(text);
    if (compact) return { code: Number(compact[1]), message: compact[2]! };
  }
  return null;
}

/** The node's error code carried by a failure, or null. */
export function rpcErrorCode(error: unknown): number | null {
  return rpcFailure(error).code;
}

/** A refusal of the request's credentials: HTTP 401, -32001 or -32002. */
export function isAuthenticationError(error: unknown): boolean {
  const { code, status } = rpcFailure(error);
  return code === RPC_CODES.AUTH_REQUIRED || code === RPC_CODES.AUTH_FAILED || status === 401;
}

/**
 * A fetch that could not reach the node. Each engine words it its own way:
 * WebKit "Load failed", Chromium "Failed to fetch", Node "fetch failed".
 */
export function isNetworkError(error: unknown): boolean {
  if (!(error instanceof TypeError)) return false;
  return ['Load failed', 'Failed to fetch', 'fetch failed'].includes(error.message);
}

/**
 * The same failures once a hook has kept only their text: the transport's
 * own wording of them, the engines' wordings, also inside a longer text,
 * and Firefox's "NetworkError ...".
 */
export function isNetworkErrorText(text: string): boolean {
  return [NODE_NOT_REACHED_TEXT, 'Load failed', 'Failed to fetch', 'fetch failed', 'NetworkError'].some((wording) =>
    text.includes(wording),
  );
}

/**
 * A call that ran out of time: the transport's timeout, the abort of its
 * fetch when its time limit passes (an AbortError, or a TimeoutError from
 * AbortSignal.timeout), and time-outs that were turned into text.
 */
export function isTimeoutError(error: unknown): boolean {
  if (error instanceof RpcError) return error.kind === 'timeout';
  const name = typeof error === 'object' && error !== null ? (error as { name?: unknown }).name : undefined;
  if (name === 'AbortError' || name === 'TimeoutError') return true;
  const text = messageOf(error);
  return text !== null && /timeout|ETIMEDOUT|operation was aborted|signal is aborted/.test(text);
}
