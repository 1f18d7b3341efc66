import { WebSocket as PlainWebSocket } from 'undici';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { spaceIdToBech32 } from '../ids/spaceIds';
import { startQn, type RunningNode } from '../testing/qn';
import {
  acquireEventsClient,
  eventMatchesFilter,
  NodeEventsClient,
  reconnectDelay,
  releaseEventsClient,
  rpcEndpointToWsUrl,
  type NodeEvent,
} from './events';

describe('events helpers', () => {
  it.each([
    ['http://127.0.0.1:19736/', 'ws://127.0.0.1:19736/ws'],
    [' https://node.test// ', 'wss://node.test/ws'],
    ['ws://127.0.0.1:1/ws', 'ws://127.0.0.1:1/ws'],
    ['wss://node.test', 'wss://node.test/ws'],
    ['127.0.0.1:5', 'ws://127.0.0.1:5/ws'],
  ])('%s becomes %s', (endpoint, ws) => {
    expect(rpcEndpointToWsUrl(endpoint)).toBe(ws);
  });

  it('filters pass events that lack the field', () => {
    const event = (data: NodeEvent['data']): NodeEvent => ({ type: 'content_new', timestamp: 1, data });
    expect(eventMatchesFilter(event({ space_id: 'b' }), { spaceId: 'a' })).toBe(false);
    expect(eventMatchesFilter(event({}), { spaceId: 'a' })).toBe(true);
    expect(eventMatchesFilter(event({ space_id: '' }), { spaceId: 'a' })).toBe(true);
    expect(eventMatchesFilter(event({ space_id: 'a', thread_id: 'x' }), { spaceId: 'a', threadId: 'y' })).toBe(false);
    // Events carry "sp1" ids; a filter on the hex form of the same space passes them.
    const hex = '04' + '19'.repeat(15);
    expect(eventMatchesFilter(event({ space_id: spaceIdToBech32(hex)! }), { spaceId: hex })).toBe(true);
    expect(eventMatchesFilter(event({ space_id: spaceIdToBech32(hex)! }), { spaceId: '04' + '20'.repeat(15) })).toBe(false);
    expect(eventMatchesFilter(event({ space_id: 'b' }))).toBe(true);
  });

  it('back-off stays between min/2 and the cap', () => {
    expect(reconnectDelay(0, 1000, 30_000, 0)).toBe(500);
    expect(reconnectDelay(0, 1000, 30_000, 0.999)).toBeCloseTo(999);
    expect(reconnectDelay(6, 1000, 30_000, 0.999)).toBeCloseTo(29_970);
    expect(reconnectDelay(20, 1000, 30_000, 0.999)).toBeLessThan(30_000);
  });

  it('without any WebSocket the client says so', () => {
    const saved = globalThis.WebSocket;
    // @ts-expect-error: simulating an environment without WebSockets
    delete globalThis.WebSocket;
    try {
      expect(() => new NodeEventsClient('ws://x/ws')).toThrow('No WebSocket implementation available; pass options.webSocketImpl');
    } finally {
      globalThis.WebSocket = saved;
    }
  });
});

describe('against qn', () => {
  let qn: RunningNode;
  beforeAll(async () => {
    qn = await startQn();
  });
  afterAll(() => qn?.stop());

  // A WebSocket that opens its own connection as a browser's does, recording
  // what the client sends. (jsdom's sends the upgrade through the page's
  // pooled HTTP connections: one made after the node dropped the previous
  // socket waits for that pool slot for ever and never opens or closes.)
  const sent: { method: string; params?: { events: string[] } }[] = [];
  const sockets: WebSocket[] = [];
  class RecordingSocket extends (PlainWebSocket as unknown as typeof WebSocket) {
    constructor(url: string) {
      super(url);
      sockets.push(this);
    }
    override send(data: string): void {
      sent.push(JSON.parse(data));
      super.send(data);
    }
  }

  const emit = async (type: string, data: Record<string, unknown>) => {
    const reply = await fetch(qn.endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: qn.authHeader },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'regtest_emit_event', params: { type, data } }),
    });
    expect(((await reply.json()) as { result?: unknown }).result).toEqual({ published: true });
  };
  const until = async (what: string, probe: () => boolean, ms = 20_000) => {
    const deadline = Date.now() + ms;
    while (!probe()) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  // The node learns the topics asynchronously: emit until one arrives.
  const emitUntil = async (got: () => boolean, type: string, data: Record<string, unknown>) => {
    const deadline = Date.now() + 20_000;
    while (!got()) {
      if (Date.now() > deadline) throw new Error(`no ${type} event arrived`);
      await emit(type, data);
      await new Promise((r) => setTimeout(r, 150));
    }
  };

  it('subscribes, filters, drops topics, survives junk frames and resubscribes after a node restart', async () => {
    const client = new NodeEventsClient(rpcEndpointToWsUrl(qn.endpoint), {
      webSocketImpl: RecordingSocket,
      minReconnectDelayMs: 200,
      maxReconnectDelayMs: 1_000,
      logger: { error() {} },
    });
    const statuses: string[] = [];
    client.onStatusChange((s) => statuses.push(s));
    const spaceEvents: NodeEvent[] = [];
    const engaged: NodeEvent[] = [];
    client.subscribe(['content_new'], (e) => spaceEvents.push(e), { spaceId: 'space-a' });
    const dropEngaged = client.subscribe(['content_engaged'], (e) => engaged.push(e));
    client.subscribe(['content_new'], () => {
      throw new Error('a failing listener does not stop the others');
    });
    await until('open', () => client.getStatus() === 'open');

    await emitUntil(() => spaceEvents.length > 0, 'content_new', { space_id: 'space-a', content_id: 'c1' });
    await emit('content_new', { space_id: 'space-b' });
    await emit('content_new', { author_id: 'no space' });
    await until('the event without a space', () => spaceEvents.some((e) => e.data.author_id === 'no space'));
    expect(spaceEvents.every((e) => e.data.space_id !== 'space-b')).toBe(true);
    expect(typeof spaceEvents[0].timestamp).toBe('number');
    await emitUntil(() => engaged.length > 0, 'content_engaged', {});

    // Frames that are not events are ignored.
    const socket = sockets[0];
    for (const junk of ['not json', '[1]', '{"method":"event","params":{"type":5}}', '{"method":"welcome","params":{"type":"content_new"}}']) {
      socket.onmessage?.(new MessageEvent('message', { data: junk }));
    }
    const before = spaceEvents.length;
    socket.onmessage?.(new MessageEvent('message', { data: '{"jsonrpc":"2.0","method":"event","params":{"type":"content_new"}}' }));
    expect(spaceEvents.length).toBe(before + 1);
    expect(spaceEvents.at(-1)).toMatchObject({ type: 'content_new', data: {} });
    expect(Math.abs(spaceEvents.at(-1)!.timestamp - Date.now())).toBeLessThan(60_000);

    sent.length = 0;
    dropEngaged();
    expect(sent.map((f) => f.method)).toEqual(['unsubscribe', 'subscribe']);
    expect(sent[1].params).toEqual({ events: ['content_new'] });

    sent.length = 0;
    await qn.restart();
    await until('reconnected', () => sockets.length > 1 && client.getStatus() === 'open', 30_000);
    expect(statuses).toContain('closed');
    expect(sent.filter((f) => f.method === 'subscribe').at(-1)?.params).toEqual({ events: ['content_new'] });
    const count = spaceEvents.length;
    await emitUntil(() => spaceEvents.length > count, 'content_new', { space_id: 'space-a' });

    client.close();
    expect(client.getStatus()).toBe('closed');
  });

  it('one shared socket per URL: the last release closes it', async () => {
    const a = acquireEventsClient(`${qn.endpoint}/`);
    const b = acquireEventsClient(qn.endpoint);
    expect(a).toBe(b);
    a.subscribe(['block_created'], () => {});
    await until('open', () => a.getStatus() === 'open');
    releaseEventsClient(a);
    expect(b.getStatus()).toBe('open');
    releaseEventsClient(b);
    expect(b.getStatus()).toBe('closed');
    const fresh = acquireEventsClient(qn.endpoint);
    expect(fresh).not.toBe(a);
    releaseEventsClient(fresh);
  });
});
