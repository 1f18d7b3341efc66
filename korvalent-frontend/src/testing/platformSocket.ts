// The platform's WebSocket, which opens its own connection as a browser's
// does. Under jsdom it builds its events with the page's Event class, which
// the platform's EventTarget refuses: hand them to the socket's handlers.
import { WebSocket as PlainWebSocket } from 'undici';

export class PlatformSocket extends (PlainWebSocket as unknown as typeof WebSocket) {
  override dispatchEvent(event: Event): boolean {
    const handler = (this as unknown as Record<string, unknown>)[`on${event.type}`];
    if (typeof handler === 'function') handler.call(this, event);
    return true;
  }
}
