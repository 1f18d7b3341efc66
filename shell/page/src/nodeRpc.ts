// The bridge's own node calls: it only looks up the node identity's address
// and display name, so it needs none of the client runtime's transport.

export type FetchLike = (input: string, init: RequestInit) => Promise<Response>;

/** A node that accepts the connection but never answers must not hold a push forever. */
export const NODE_RPC_TIME_LIMIT_MS = 30_000;

export async function nodeRpc(
  fetchFn: FetchLike,
  endpoint: string,
  auth: string,
  method: string,
  params?: Record<string, unknown>,
): Promise<unknown> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), NODE_RPC_TIME_LIMIT_MS);
  try {
    const response = await fetchFn(endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: auth },
      body: JSON.stringify({ jsonrpc: '2.0', method, params: params ?? {}, id: 1 }),
      signal: abort.signal,
    });
    // A node answers JSON-RPC errors with HTTP error statuses too: the body decides.
    const reply = (await response.json()) as { result?: unknown; error?: { message?: unknown } } | null;
    if (reply && typeof reply === 'object' && reply.error) {
      const message = typeof reply.error.message === 'string' ? reply.error.message : '';
      throw new Error(message || 'rpc error');
    }
    return reply && typeof reply === 'object' ? reply.result : undefined;
  } catch (e) {
    if (abort.signal.aborted) throw new Error(`node call timed out after ${NODE_RPC_TIME_LIMIT_MS} ms`, { cause: e });
    throw e;
  } finally {
    clearTimeout(timer);
  }
}
