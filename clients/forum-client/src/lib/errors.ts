// What a page shows for a failed call: the node's JSON-RPC codes and the
// transport's HTTP statuses mapped to a message and a suggested action.
export interface ErrorDisplay {
  message: string;
  action: string;
}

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

// The body of an HTTP error as the transport carries it, and the text the
// transport makes of a JSON-RPC error ("RPC Error <code>: <message>").
const RPC_BODY = /\{"jsonrpc":"2\.0","error":\{"code":(-?\d+),"message":"([^"]*)"/;
const RPC_TEXT = /RPC Error (-?\d+): ?([^\n]*)/;
const HTTP_STATUS = /HTTP (\d{3})(?::|:?\s|$)/i;

function textOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

function fromCode(code: number, nodeMessage: string): ParsedError {
  const row = RPC_ERROR_CODES[code];
  if (row) return { message: row.message, action: row.action, isAuthError: code === -32001 || code === -32005 };
  return { message: nodeMessage, isAuthError: code === -32001 };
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
  const text = textOf(error);

  const body = RPC_BODY.exec(text);
  if (body) return fromCode(Number(body[1]), body[2]);
  const rpc = RPC_TEXT.exec(text);
  if (rpc) return fromCode(Number(rpc[1]), rpc[2].trim());

  const http = HTTP_STATUS.exec(text);
  if (http) {
    const status = Number(http[1]);
    return {
      message: HTTP_STATUS_MESSAGES[status] ?? `Request failed (${status})`,
      action: status === 401 ? 'Please create or import an identity' : undefined,
      isAuthError: status === 401 || status === 403,
    };
  }
  if (text.includes('Failed to fetch') || text.includes('NetworkError')) {
    return { message: 'Unable to connect to node', action: 'Please check that your node is running', isAuthError: false };
  }
  if (text.includes('timeout') || text.includes('ETIMEDOUT')) {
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
