// What a page shows for a failed call: the node's JSON-RPC codes and the
// transport's HTTP statuses mapped to a message and a suggested action. The
// node's code, a network failure and a time-out are recognised as the
// runtime recognises them, so every engine's wording reads the same.
import { errorText, isNetworkError, isNetworkErrorText, isTimeoutError, RPC_CODES, rpcErrorDetail } from 'korvalent-frontend';

export interface ErrorDisplay {
  message: string;
  action: string;
}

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

const HTTP_STATUS = /HTTP (\d{3})(?::|:?\s|$)/i;

function fromCode(code: number, nodeMessage: string): ParsedError {
  const row = RPC_ERROR_CODES[code];
  if (row) return { message: row.message, action: row.action, isAuthError: code === RPC_CODES.AUTH_REQUIRED || code === INVALID_SIGNATURE };
  return { message: nodeMessage, isAuthError: code === RPC_CODES.AUTH_REQUIRED };
}

function cleaned(text: string): string {
  const rest = text
    .replace(/^Failed to \S+:\s*/i, '')
    .replace(/HTTP \d{3}:\s*\S+\s*-?\s*/i, '')
    .replace(/\{"jsonrpc[\s\S]*$/i, '')
    .trim();
  return rest ? rest.charAt(0).toUpperCase() + rest.slice(1) : '';
}

export function parseError(error: unknown): ParsedError {
  const text = errorText(error);

  const node = rpcErrorDetail(text);
  if (node) return fromCode(node.code, node.message);

  const http = HTTP_STATUS.exec(text);
  if (http) {
    const status = Number(http[1]);
    return {
      message: HTTP_STATUS_MESSAGES[status] ?? `Request failed (${status})`,
      action: status === 401 ? 'Please create or import an identity' : undefined,
      isAuthError: status === 401 || status === 403,
    };
  }
  if (isNetworkError(error) || isNetworkErrorText(text)) {
    return { message: 'Unable to connect to node', action: 'Please check that your node is running', isAuthError: false };
  }
  if (isTimeoutError(error) || isTimeoutError(text)) {
    return { message: 'Request timed out', action: 'Please try again', isAuthError: false };
  }
  if (text.includes('not found') || text.includes('does not exist')) {
    return { message: 'Content not found', action: 'This content may have decayed or been removed', isAuthError: false };
  }
  if (text.includes('sponsored')) {
    return { message: 'Sponsorship required', action: 'Ask an existing member to sponsor your identity', isAuthError: false };
  }
  return { message: cleaned(text) || 'An unexpected error occurred', action: 'Please try again', isAuthError: false };
}

export const formatErrorMessage = (error: unknown): string => parseError(error).message;
export const getErrorAction = (error: unknown): string | undefined => parseError(error).action;
export const isAuthenticationError = (error: unknown): boolean => parseError(error).isAuthError;
