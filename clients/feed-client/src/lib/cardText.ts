// The small texts of a feed card: shortened ids, relative times, decay.

/** Ids of at most 16 characters whole, longer ones as the first 8, "..." and the last 4. */
export function shortAuthorId(id: string): string {
  return id.length <= 16 ? id : `${id.slice(0, 8)}...${id.slice(-4)}`;
}

const UNITS: [number, number, string][] = [
  [60, 1, ''],
  [3_600, 60, 'm'],
  [86_400, 3_600, 'h'],
  [604_800, 86_400, 'd'],
  [2_592_000, 604_800, 'w'],
];

/** Milliseconds when above 10^12, seconds otherwise. */
export function createdAtMs(createdAt: number): number {
  return createdAt > 1e12 ? createdAt : createdAt * 1000;
}

export function relativeTime(createdAt: number, now = Date.now()): string {
  const seconds = Math.max(0, (now - createdAtMs(createdAt)) / 1000);
  for (const [below, unit, suffix] of UNITS) {
    if (seconds < below) return suffix === '' ? 'now' : `${Math.floor(seconds / unit)}${suffix}`;
  }
  return `${Math.floor(seconds / 2_592_000)}mo`;
}

const DECAY: Record<string, [string, number]> = {
  protected: ['Protected', 100],
  active: ['Active', 80],
  stale: ['Stale', 40],
  decayed: ['Decayed', 10],
};

export function decayView(state: string): { label: string; percent: number } {
  const [label, percent] = DECAY[state] ?? ['Unknown', 50];
  return { label, percent };
}

export const BODY_PREVIEW_CHARS = 280;
