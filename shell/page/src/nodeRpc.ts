// The bridge's own node calls: it only looks up the node identity's address
// and display name, through the runtime's one JSON-RPC call (its formats
// entry, which brings nothing of the React side).
import { callJsonRpc, type FetchLike, type RpcErrorTexts } from 'korvalent-frontend/formats';

export type { FetchLike };

/** A node that accepts the connection but never answers must not hold a push forever. */
export const NODE_RPC_TIME_LIMIT_MS = 30_000;

// A node answers JSON-RPC errors with HTTP error statuses too: its words decide.
const TEXTS: RpcErrorTexts = {
  http: ({ reason }) => reason || 'rpc error',
  node: ({ message }) => (typeof message === 'string' && message) || 'rpc error',
  timeout: (limitMs) => `node call timed out after ${limitMs} ms`,
};

export function nodeRpc(
  fetchFn: FetchLike,
  endpoint: string,
  auth: string,
  method: string,
  params?: Record<string, unknown>,
): Promise<unknown> {
  return callJsonRpc(endpoint, method, params ?? {}, {
    fetch: fetchFn,
    headers: { Authorization: auth },
    timeoutMs: NODE_RPC_TIME_LIMIT_MS,
    texts: TEXTS,
  });
}
