// How a message is sealed before it is mined and sent: an open server's
// text goes as typed; a private server's is sealed by the node (node mode)
// or with the server's key this page holds (browser mode). A sealer that
// answers null means nothing may be sent.
import { encryptWithChannelKey } from 'korvalent-frontend';

export type Sealer = (text: string) => Promise<string | null>;

export interface SealingContext {
  isPrivate: boolean;
  serverId: string | null;
  /** The node holds the server's key (node mode). */
  nodeManaged: boolean;
  encryptForSpace(spaceId: string, text: string): Promise<string | null>;
  /** The server's key from the page's key store (browser mode), if held. */
  browserKey: Uint8Array | null;
}

export function messageSealer({ isPrivate, serverId, nodeManaged, encryptForSpace, browserKey }: SealingContext): Sealer | null {
  if (!isPrivate || !serverId) return null;
  if (nodeManaged) return (text) => encryptForSpace(serverId, text);
  return async (text) => (browserKey ? encryptWithChannelKey(text, browserKey) : null);
}
