// The desktop UI's own calls to the node: JSON-RPC over HTTP to the endpoint
// and credential that the host handed out. No time limit, no retry.

export type NodeCall = (method: string, params: Record<string, unknown>) => Promise<unknown>;

interface RpcReply {
  result?: unknown;
  error?: { code?: unknown; message?: unknown } | null;
}

export function nodeCaller(endpoint: string, auth: string): NodeCall {
  return async (method, params) => {
    const response = await fetch(endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: auth },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params }),
    });
    if (!response.ok) throw new Error(`node returned HTTP ${response.status}`);
    const reply = JSON.parse(await response.text()) as RpcReply;
    if (reply !== null && typeof reply === 'object' && 'error' in reply && reply.error) {
      const { message, code } = reply.error;
      if (typeof message === 'string' && message !== '') throw new Error(message);
      throw new Error(`RPC error ${code ?? ''}`);
    }
    return reply?.result;
  };
}
