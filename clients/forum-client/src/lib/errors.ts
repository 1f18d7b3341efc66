// What a page shows for a failed call: the node's JSON-RPC codes and the
// transport's HTTP statuses mapped to a message and a suggested action, in
// the runtime's one wording of errors (errorWords), which tells the node's
// code, a network failure and a time-out apart.
import { errorWords, RPC_CODES, rpcFailure, type ErrorWords, type ErrorWording } from 'korvalent-frontend';

export type ErrorDisplay = Required<ErrorWords>;

/**
 * The forum's text for a node code. The node's own meaning of a code is
 * the runtime's RPC_CODES; where they differ (-32002, -32003) this table
 * only chooses the words shown.
 */
export const RPC_ERROR_CODES: Readonly<Record<number, ErrorDisplay>> = {
  [-32700]: { message: 'Invalid request format', action: 'Please try again' },
  [-32600]: { message: 'Invalid request', action: 'Please try again' },
  [-32601]: { message: 'Feature not available', action: 'This feature may not be supported by your node' },
  [-32602]: { message: 'Invalid parameters', action: 'Please check your input and try again' },
  [-32603]: { message: 'Internal error', action: 'Please try again later' },
  [-32001]: { message: 'Authentication required', action: 'Please create or import an identity to continue' },
  [-32002]: { message: 'Not sponsored', action: 'You need to be sponsored before you can create content' },
  [-32003]: { message: 'Content not found', action: 'This content may have decayed or been removed' },
  [-32005]: { message: 'Invalid signature', action: 'Please try signing in again' },
  [-32007]: { message: 'Insufficient proof-of-work', action: 'Mining is still in progress' },
};

export const HTTP_STATUS_MESSAGES: Readonly<Record<number, string>> = {
  400: 'Invalid request',
  401: 'Authentication required',
  403: 'Access denied',
  404: 'Not found',
  408: 'Request timed out',
  429: 'Too many requests',
  500: 'Server error',
  502: 'Unable to reach node',
  503: 'Service unavailable',
  504: 'Request timed out',
};

export interface ParsedError {
  message: string;
  action?: string;
  isAuthError: boolean;
}

// The node refuses a signature with it; the forum reads it as a failed sign-in.
const INVALID_SIGNATURE = -32005;

const UNEXPECTED = 'An unexpected error occurred';
const TRY_AGAIN = 'Please try again';

function cleaned(text: string): string {
  const rest = text.replace(/^Failed to \S+:\s*/i, '').trim();
  return rest ? rest.charAt(0).toUpperCase() + rest.slice(1) : '';
}

/** The forum's wording of failures, which its pages hand to the runtime's errorWords. */
export const ERROR_WORDING: ErrorWording = {
  codes: RPC_ERROR_CODES,
  nodeWords: true,
  statuses: Object.fromEntries(
    Object.entries(HTTP_STATUS_MESSAGES).map(([status, message]) => [
      status,
      Number(status) === 401 ? { message, action: 'Please create or import an identity' } : { message },
    ]),
  ),
  otherStatus: (status) => ({ message: `Request failed (${status})` }),
  unreachable: { message: 'Unable to connect to node', action: 'Please check that your node is running' },
  timeout: { message: 'Request timed out', action: TRY_AGAIN },
  texts: [
    [/not found|does not exist/, { message: 'Content not found', action: 'This content may have decayed or been removed' }],
    [/sponsored/, { message: 'Sponsorship required', action: 'Ask an existing member to sponsor your identity' }],
  ],
  other: (text) => ({ message: cleaned(text) || UNEXPECTED, action: TRY_AGAIN }),
};

/** A refusal that asks for an identity: the node's -32001 or a bad signature, HTTP 401 or 403. */
function isAuthFailure(error: unknown): boolean {
  const { code, status } = rpcFailure(error);
  if (code !== null) return code === RPC_CODES.AUTH_REQUIRED || code === INVALID_SIGNATURE;
  return status === 401 || status === 403;
}

export function parseError(error: unknown): ParsedError {
  return { ...errorWords(error, ERROR_WORDING), isAuthError: isAuthFailure(error) };
}

export const formatErrorMessage = (error: unknown): string => parseError(error).message;
export const getErrorAction = (error: unknown): string | undefined => parseError(error).action;
export const isAuthenticationError = (error: unknown): boolean => parseError(error).isAuthError;
