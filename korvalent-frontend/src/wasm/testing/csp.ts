// The content-security policy that the shell serves every page with.
export const SHELL_CSP =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob:; connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* " +
  "ws://127.0.0.1:* ws://localhost:*; frame-src 'self'; worker-src 'self' blob:";
