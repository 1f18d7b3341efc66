// A scripted HTTP server on a free 127.0.0.1 port that records every
// request, for the transport's unit tests (status codes and bodies that the
// real node does not produce on demand).
import { createServer, type IncomingHttpHeaders, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface RecordedRequest {
  method: string;
  headers: IncomingHttpHeaders;
  body: string;
}

export type Responder = (request: RecordedRequest, res: ServerResponse) => void;

export interface FakeNode {
  endpoint: string;
  requests: RecordedRequest[];
  respond: Responder;
  close(): Promise<void>;
}

export function replyResult(result: unknown): Responder {
  return (req, res) => {
    const { id } = JSON.parse(req.body) as { id: number };
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ jsonrpc: '2.0', id, result }));
  };
}

export async function startFakeNode(): Promise<FakeNode> {
  const node: FakeNode = {
    endpoint: '',
    requests: [],
    respond: replyResult(null),
    close: async () => {},
  };
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d: Buffer) => (body += d.toString()));
    req.on('end', () => {
      const recorded = { method: req.method ?? '', headers: req.headers, body };
      node.requests.push(recorded);
      node.respond(recorded, res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  node.endpoint = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  node.close = () =>
    new Promise<void>((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    });
  return node;
}
