// Reading a node list whole, a batch at a time: until the total is reached,
// a batch comes short, or one brings nothing new (a node that ignores the
// offset answers the same batch again). `live` false stops the reading.

export interface Batch<T> {
  items: readonly T[];
  total?: number;
}

export async function readEveryBatch<T>(
  read: (offset: number) => Promise<Batch<T>>,
  idOf: (item: T) => string,
  size: number,
  live: () => boolean = () => true,
): Promise<T[]> {
  const items: T[] = [];
  const seen = new Set<string>();
  for (let offset = 0; live(); offset += size) {
    const batch = await read(offset);
    let fresh = 0;
    for (const item of batch.items) {
      if (seen.has(idOf(item))) continue;
      seen.add(idOf(item));
      items.push(item);
      fresh += 1;
    }
    if (batch.items.length < size || fresh === 0 || (typeof batch.total === 'number' && items.length >= batch.total)) break;
  }
  return items;
}
