// The runtime's formats without its React side ("korvalent-frontend/formats"):
// byte encodings, invite tokens, the market's signed records and the
// Ed25519-to-X25519 key map, for pages such as the desktop UI that read
// them but mount none of the runtime's providers; the one JSON-RPC call
// and its error, and the texts of errors.
export * from './lib/encoding';
export * from './lib/invite';
export { buildClaimRecord, buildOfferRecord, buildCancelRecord, buildDecisionRecord, mineClaimPow } from './lib/identifiers';
export type { OfferType, ClaimPowSolution, ClaimPowOptions } from './lib/identifiers';
export { ed25519PublicToX25519 } from './lib/x25519';
export { errorText, errorMessage } from './lib/rpcErrors';
export { callJsonRpc, rpcErrorTexts } from './lib/jsonRpc';
export type { FetchLike, HttpFailure, JsonRpcCallOptions, NodeFailure, RpcErrorTexts } from './lib/jsonRpc';
export { RpcError } from './lib/rpcError';
export type { RpcErrorFields, RpcErrorKind } from './lib/rpcError';
