// The local-storage keys that several clients use. Each shell process has a
// website-data folder of its own, so these live in the shell's shared store
// and are mirrored into every shell's local storage.
export const SHARED_KEYS: readonly string[] = ['korvalent-identity', 'korvalent-blocklist'];
/** The persistent key-value cache of the forum and the feed. */
export const SHARED_PREFIXES: readonly string[] = ['sc:'];

export function isSharedKey(key: string): boolean {
  return SHARED_KEYS.includes(key) || SHARED_PREFIXES.some((prefix) => key.startsWith(prefix));
}
