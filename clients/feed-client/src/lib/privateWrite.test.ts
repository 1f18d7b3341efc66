import { decryptWithSpaceKey, encodeSpaceId, SpaceClass } from 'korvalent-frontend';
import { describe, expect, it, vi } from 'vitest';

import { NO_BROWSER_KEY, sealForSpace, type SealContext } from './privateWrite';

const NODE_REFUSAL = 'Could not encrypt your reply for this private space. Are you a member?';

function spaceOfClass(spaceClass: number): string {
  const bytes = new Uint8Array(16).fill(7);
  bytes[0] = spaceClass;
  return encodeSpaceId(bytes);
}

const PUBLIC_SPACE = spaceOfClass(SpaceClass.Social);
const PRIVATE_SPACE = spaceOfClass(SpaceClass.Private);

function context(over: Partial<SealContext>): SealContext {
  return {
    mode: 'browser',
    spaceId: PRIVATE_SPACE,
    listedPrivate: false,
    encryptThroughNode: vi.fn(async () => null),
    keyStoreKey: () => null,
    ...over,
  };
}

describe('writing into a private space', () => {
  it('sends text to a public space as it is', async () => {
    const node = vi.fn(async () => 'never');
    expect(await sealForSpace('hello', context({ spaceId: PUBLIC_SPACE, encryptThroughNode: node }), NODE_REFUSAL)).toEqual({
      text: 'hello',
      sealed: false,
    });
    expect(node).not.toHaveBeenCalled();
  });

  it('in the browser, seals with the key store\'s key so that the key opens it again', async () => {
    const key = crypto.getRandomValues(new Uint8Array(32));
    const outcome = await sealForSpace('a secret reply', context({ keyStoreKey: () => key }), NODE_REFUSAL);
    if (!('text' in outcome)) throw new Error(`refused: ${outcome.refused}`);
    expect(outcome.sealed).toBe(true);
    expect(outcome.text.startsWith('[PRIVATE:v1:')).toBe(true);
    expect(outcome.text).not.toContain('a secret reply');
    expect(await decryptWithSpaceKey(outcome.text, key)).toBe('a secret reply');
  });

  it.each([
    ['the browser without a key for the space', context({}), NO_BROWSER_KEY],
    // A space the list does not name yet is still private by its id.
    ['the node that cannot seal', context({ mode: 'node' }), NODE_REFUSAL],
    ['the browser, for a space only the list names', context({ spaceId: PUBLIC_SPACE, listedPrivate: true }), NO_BROWSER_KEY],
  ])('refuses in %s, sending nothing', async (_name, ctx, refusal) => {
    expect(await sealForSpace('plain words', ctx, NODE_REFUSAL)).toEqual({ refused: refusal });
  });

  it('in node mode, hands the text to the node and sends what it sealed', async () => {
    const node = vi.fn(async (_space: string, text: string) => `[PRIVATE:v1:${text.length}]`);
    expect(await sealForSpace('four', context({ mode: 'node', encryptThroughNode: node }), NODE_REFUSAL)).toEqual({
      text: '[PRIVATE:v1:4]',
      sealed: true,
    });
    expect(node).toHaveBeenCalledWith(PRIVATE_SPACE, 'four');
  });
});
