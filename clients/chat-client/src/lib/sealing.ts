// How a message is sealed before it is mined and sent: an open server's
// text goes as typed; a private server's, or any server whose id names a
// private or direct-message space whatever the lists say, is sealed by the
// node (node mode) or with the server's current key this page holds
// (browser mode). A sealer that answers null means nothing may be sent; one
// that answers a refusal says why in the user's words.
import { isClosedSpaceId } from 'korvalent-frontend';

export interface SealRefusal {
  refusal: string;
}
export type Sealed = string | SealRefusal | null;
export type Sealer = (text: string) => Promise<Sealed>;

/** The sealed text, or null for any refusal (a channel's name). */
export const sealedText = (sealed: Sealed): string | null => (typeof sealed === 'string' ? sealed : null);

export interface SealingContext {
  isPrivate: boolean;
  serverId: string | null;
  /** The node holds the server's key (node mode). */
  nodeManaged: boolean;
  encryptForSpace(spaceId: string, text: string): Promise<string | null>;
  /** Seals with the server's current key from the page's key store (browser mode), when one is held. */
  browserSeal: Sealer | null;
}

const refuse: Sealer = async () => null;

export function messageSealer({ isPrivate, serverId, nodeManaged, encryptForSpace, browserSeal }: SealingContext): Sealer | null {
  const closed = isPrivate || isClosedSpaceId(serverId);
  if (!closed) return null;
  if (!serverId) return refuse;
  if (nodeManaged) return (text) => encryptForSpace(serverId, text);
  return browserSeal ?? refuse;
}
