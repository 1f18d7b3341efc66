// The shared client runtime: node transport, node records, the WebAssembly
// core, the client logger and the start-up pieces every client mounts.
export * from './lib/rpc';
export * from './lib/rpcErrors';
export * from './lib/native';
export * from './lib/embedding';
export * from './lib/encoding';
export * from './lib/logger';
export * from './lib/records';
export * from './lib/wasm';
export * from './lib/bootstrap';
export * from './providers/KorvalentProvider';
export * from './hooks/useKorvalent';
export * from './components/LoadingScreen';
export type * from './types';
export { loadKorvalentWasm, bindKorvalentWasm } from './wasm';
export type { KorvalentWasm, WasmKeypair, WasmPowSolution, WasmDecayState } from './wasm';
