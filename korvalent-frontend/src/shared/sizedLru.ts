// A map bounded by its number of entries and by the bytes its values hold,
// as each value's size was given when it was stored; the least recently
// used entries leave first. The page's memory caches keep media in it, whose
// sizes differ by thousands of times, so a bound on entries alone holds
// either too little or far too much.

export interface SizedLruOptions<V> {
  maxEntries: number;
  maxBytes: number;
  /** Each value that leaves: evicted, replaced, deleted or cleared. */
  onRemove?(key: string, value: V): void;
  /** A value in use: never evicted, though it counts towards the bounds. */
  isHeld?(value: V): boolean;
}

interface Slot<V> {
  value: V;
  size: number;
}

/** Estimated bytes of a value: UTF-16 strings, buffers and blobs as they are, records by their JSON. */
export function estimateBytes(value: unknown): number {
  if (typeof value === 'string') return value.length * 2;
  if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) return value.byteLength;
  if (typeof Blob === 'function' && value instanceof Blob) return value.size;
  if (value === null || typeof value !== 'object') return SMALL_VALUE_BYTES;
  try {
    const json = JSON.stringify(value);
    return json === undefined ? SMALL_VALUE_BYTES : json.length * 2;
  } catch {
    // A cycle or a bigint: no estimate to be had.
    return UNKNOWN_RECORD_BYTES;
  }
}

const SMALL_VALUE_BYTES = 16;
const UNKNOWN_RECORD_BYTES = 1024;

export class SizedLru<V> {
  // A Map iterates in insertion order: a read moves its entry to the end,
  // so the first entries are the least recently used.
  readonly #slots = new Map<string, Slot<V>>();
  #bytes = 0;

  constructor(private readonly options: SizedLruOptions<V>) {}

  get size(): number {
    return this.#slots.size;
  }

  get bytes(): number {
    return this.#bytes;
  }

  /** The value, now the most recently used. */
  get(key: string): V | undefined {
    const slot = this.#slots.get(key);
    if (!slot) return undefined;
    this.#slots.delete(key);
    this.#slots.set(key, slot);
    return slot.value;
  }

  /**
   * Stores the value as the most recently used and evicts what no longer
   * fits. A value larger than the whole byte bound is not kept (false), and
   * the key's earlier value is gone either way.
   */
  set(key: string, value: V, size: number): boolean {
    this.delete(key);
    if (size > this.options.maxBytes) return false;
    this.#slots.set(key, { value, size });
    this.#bytes += size;
    this.trim(key);
    return true;
  }

  /** Whether storing `size` more bytes under a new key would evict something. */
  isFull(size: number): boolean {
    return this.#slots.size >= this.options.maxEntries || this.#bytes + size > this.options.maxBytes;
  }

  delete(key: string): boolean {
    const slot = this.#slots.get(key);
    if (!slot) return false;
    this.#slots.delete(key);
    this.#bytes -= slot.size;
    this.options.onRemove?.(key, slot.value);
    return true;
  }

  /** Removes every entry the test picks. */
  prune(pick: (key: string, value: V) => boolean): void {
    for (const [key, slot] of this.#slots) if (pick(key, slot.value)) this.delete(key);
  }

  clear(): void {
    this.prune(() => true);
  }

  /** Evicts from the least recently used until within both bounds, sparing `keep` and held values. */
  trim(keep?: string): void {
    const over = () => this.#slots.size > this.options.maxEntries || this.#bytes > this.options.maxBytes;
    for (const [key, slot] of this.#slots) {
      if (!over()) return;
      if (key !== keep && !this.options.isHeld?.(slot.value)) this.delete(key);
    }
  }
}
