// A node event socket that the test drives: it opens on the next turn,
// keeps what the page sent, and delivers the events the test names.
import { act } from '@testing-library/react';

export class FakeSocket {
  static last: FakeSocket | null = null;
  static readonly OPEN = 1;
  readyState = 0;
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((m: { data: string }) => void) | null = null;
  onclose: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.last = this;
    setTimeout(() => {
      this.readyState = 1;
      this.onopen?.();
    }, 0);
  }
  send(frame: string): void {
    this.sent.push(frame);
  }
  close(): void {
    this.readyState = 3;
  }
  event(type: string, data: Record<string, unknown>): void {
    act(() => this.onmessage?.({ data: JSON.stringify({ jsonrpc: '2.0', method: 'event', params: { type, timestamp: 1, data } }) }));
  }
}
