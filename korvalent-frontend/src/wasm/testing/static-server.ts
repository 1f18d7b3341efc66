// A tiny HTTP server on a free 127.0.0.1 port that serves folders under URL
// prefixes with one content-security policy on every response, as the
// shell's asset protocol does.
import { createReadStream, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
};

export interface StaticServer {
  origin: string;
  close(): Promise<void>;
}

/**
 * mounts: URL prefix ("/app/") to folder; pages: exact path to HTML text;
 * fallbacks: URL prefix to the HTML text that answers every extension-less
 * path under it that no file answers (a client's history routes, as the
 * shell's asset protocol answers them).
 */
export async function startStaticServer(options: {
  csp: string;
  mounts: Record<string, string>;
  pages: Record<string, string>;
  fallbacks?: Record<string, string>;
}): Promise<StaticServer> {
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const headers = { 'Content-Security-Policy': options.csp, 'Cache-Control': 'no-store' };
    const page = options.pages[url.pathname];
    if (page !== undefined) {
      res.writeHead(200, { ...headers, 'Content-Type': TYPES['.html'] });
      res.end(page);
      return;
    }
    for (const [prefix, folder] of Object.entries(options.mounts)) {
      if (!url.pathname.startsWith(prefix)) continue;
      const file = path.resolve(folder, decodeURIComponent(url.pathname.slice(prefix.length)));
      // Only files inside the mounted folder.
      if (!file.startsWith(path.resolve(folder) + path.sep)) break;
      try {
        if (!statSync(file).isFile()) break;
      } catch {
        break;
      }
      const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
      res.writeHead(200, { ...headers, 'Content-Type': type });
      createReadStream(file).pipe(res);
      return;
    }
    const last = url.pathname.slice(url.pathname.lastIndexOf('/') + 1);
    const fallback = last.includes('.')
      ? undefined
      : Object.entries(options.fallbacks ?? {}).find(([prefix]) => url.pathname.startsWith(prefix));
    if (fallback) {
      res.writeHead(200, { ...headers, 'Content-Type': TYPES['.html'] });
      res.end(fallback[1]);
      return;
    }
    res.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
    res.end('not found');
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
