// What goes into a private space is sealed with its key first. In node mode
// the node holds the key and seals; in browser mode the key is the one this
// browser's key store holds. Without a key nothing is sent, never plaintext.
import { encryptWithSpaceKey, isClosedSpaceId, type IdentityMode } from 'korvalent-frontend';

export interface SealContext {
  mode: IdentityMode;
  /** The space written to; empty when unknown. */
  spaceId: string;
  /** The identity's private-space list names it. */
  listedPrivate: boolean;
  encryptThroughNode(spaceId: string, plaintext: string): Promise<string | null>;
  keyStoreKey(spaceId: string): Uint8Array | null;
}

export type SealOutcome = { text: string; sealed: boolean } | { refused: string };

export const NO_BROWSER_KEY =
  'This post is in a private space and this browser holds no key for it, so your reply cannot be encrypted. Nothing was sent.';

/** Whether text for this space must be sealed: listed as private, or an id of a private or direct-message space. */
export function isPrivateTarget(spaceId: string, listedPrivate: boolean): boolean {
  return Boolean(spaceId) && (listedPrivate || isClosedSpaceId(spaceId));
}

/** The text as it may be sent to the space, or why it may not. */
export async function sealForSpace(text: string, context: SealContext, nodeRefusal: string, browserRefusal = NO_BROWSER_KEY): Promise<SealOutcome> {
  if (!isPrivateTarget(context.spaceId, context.listedPrivate)) return { text, sealed: false };
  if (context.mode === 'node') {
    const sealed = await context.encryptThroughNode(context.spaceId, text);
    return sealed ? { text: sealed, sealed: true } : { refused: nodeRefusal };
  }
  const key = context.keyStoreKey(context.spaceId);
  if (!key) return { refused: browserRefusal };
  try {
    return { text: await encryptWithSpaceKey(text, key), sealed: true };
  } catch {
    return { refused: browserRefusal };
  }
}
