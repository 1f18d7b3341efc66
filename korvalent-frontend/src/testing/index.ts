// The runtime's test tooling, as the clients', the desktop UI's and the
// end-to-end tests take it ("korvalent-frontend/testing"): the stand-in
// node's launcher, actions as the node identity, jsdom helpers, providers
// for a test's own node connection, and the browser-test pieces.
export * from './qn';
export * from './shellStandIn';
export * from './actions';
export * from './dom';
export { PlatformSocket } from './platformSocket';
export * from './providers';
export * from './profileRender';
export * from '../hooks/content/contentTestKit';
export { initWasmForNode, keyOfSeed } from './wasm-node';
export { launchChromium } from '../wasm/testing/chromium';
export { SHELL_CSP } from '../wasm/testing/csp';
export { startStaticServer, type StaticServer } from '../wasm/testing/static-server';
export { openClient, serveClient, shown, type ClientPage } from './served-client';
