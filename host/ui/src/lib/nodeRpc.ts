// The desktop UI's own calls to the node: the runtime's JSON-RPC call to the
// endpoint and credential that the host handed out. No time limit, no retry.
import { callJsonRpc, type RpcErrorTexts } from 'korvalent-frontend/formats';

export type NodeCall = (method: string, params: Record<string, unknown>) => Promise<unknown>;

// A refusal reads in the node's own words.
const TEXTS: RpcErrorTexts = {
  http: ({ status }) => `node returned HTTP ${status}`,
  node: ({ code, message }) => (typeof message === 'string' && message !== '' ? message : `RPC error ${String(code ?? '')}`),
};

export function nodeCaller(endpoint: string, auth: string): NodeCall {
  return (method, params) => callJsonRpc(endpoint, method, params, { headers: { Authorization: auth }, texts: TEXTS });
}
