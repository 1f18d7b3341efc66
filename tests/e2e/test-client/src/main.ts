// A client for the cross-program tests: it keeps every window message it is
// sent, takes the node configuration the way the real clients do, calls
// get_info with the runtime's transport, and offers the test a few hooks
// (reachable from the shell page, which shares this origin).
import { createParentConfigStore, KorvalentRpc, linkPieces, openLinkClick, type ParentRpcConfig } from 'korvalent-frontend';

// The shared features' benchmark suite, for bench_e2e_shared (the real shell's engine).
import { runSharedBench, type SharedBenchFigures } from 'korvalent-frontend/bench';

interface Received {
  origin: string;
  fromParent: boolean;
  data: unknown;
}

interface TestClient {
  received: Received[];
  config: ParentRpcConfig | null;
  info: unknown;
  error: string | null;
  /** get_info again; the round trip's milliseconds. */
  getInfo(): Promise<number>;
  /** Asks the shell to open another app at a path, as a client does. */
  navigate(client: string, path: string): void;
  /** Shows `text` with its addresses linked as the clients link them; the links' count. */
  showText(text: string): number;
  /** Asks the shell to open `url` whatever it is, as a hostile page could. */
  postOpen(url: string): void;
  benchShared(runs: number): Promise<SharedBenchFigures>;
}

declare global {
  interface Window {
    __testClient?: TestClient;
  }
}

let rpc: KorvalentRpc | null = null;

const state: TestClient = {
  received: [],
  config: null,
  info: null,
  error: null,
  async getInfo() {
    if (!rpc) throw new Error('no node configuration yet');
    const start = performance.now();
    await rpc.call('get_info');
    return performance.now() - start;
  },
  navigate(client, path) {
    window.parent.postMessage({ type: 'KORVALENT_NAVIGATE', client, path }, window.location.origin);
  },
  showText(text) {
    const p = document.createElement('p');
    let links = 0;
    for (const piece of linkPieces(text)) {
      if (piece.kind === 'text') {
        p.append(piece.text);
        continue;
      }
      const a = document.createElement('a');
      a.href = piece.href;
      a.textContent = piece.text;
      a.className = 'autolink';
      a.addEventListener('click', (event) => openLinkClick(event, piece.href));
      p.append(a);
      links += 1;
    }
    document.body.append(p);
    return links;
  },
  postOpen(url) {
    window.parent.postMessage({ type: 'KORVALENT_OPEN_URL', url }, window.location.origin);
  },
  benchShared: (runs) => runSharedBench(runs),
};
window.__testClient = state;

window.addEventListener('message', (event) => {
  state.received.push({ origin: event.origin, fromParent: event.source === window.parent, data: event.data });
});

const store = createParentConfigStore({ nodeFields: 'texts' });
store.subscribe(() => {
  const config = store.get();
  if (!config || rpc) return;
  state.config = config;
  rpc = new KorvalentRpc({ endpoint: config.rpcEndpoint, authHeader: config.rpcAuth });
  rpc.call('get_info').then(
    (info) => (state.info = info),
    (e: unknown) => (state.error = e instanceof Error ? e.message : String(e)),
  );
});
