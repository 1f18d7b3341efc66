// The runtime's formats without its React side ("korvalent-frontend/formats"):
// byte encodings, invite tokens, the market's signed records and the
// Ed25519-to-X25519 key map, for pages such as the desktop UI that read
// them but mount none of the runtime's providers; the one JSON-RPC call
// and its error, and the texts of errors.
export * from './shared/encoding';
export * from './sponsorship/invite';
export { buildClaimRecord, buildOfferRecord, buildCancelRecord, buildDecisionRecord, mineClaimPow } from './ids/identifiers';
export type { OfferType, ClaimPowSolution, ClaimPowOptions } from './ids/identifiers';
export { ed25519PublicToX25519 } from './encryption/x25519';
export { errorText, errorMessage } from './rpc/rpcErrors';
export { callJsonRpc, rpcErrorTexts } from './rpc/jsonRpc';
export type { FetchLike, HttpFailure, JsonRpcCallOptions, NodeFailure, RpcErrorTexts } from './rpc/jsonRpc';
export { RpcError } from './rpc/rpcError';
export type { RpcErrorFields, RpcErrorKind } from './rpc/rpcError';
