// Splitting result text into plain and marked parts, and the cards' display
// formats. The parts are shown as text: no markup is ever built from a result.

export interface HighlightPart {
  text: string;
  isHighlighted: boolean;
}

/**
 * The text in parts, the query's phrases and terms (at least 2 characters)
 * marked wherever they occur, letter case ignored. At each place the
 * candidate listed first wins (a phrase before a term), not the longest;
 * matches never overlap.
 */
export function highlightToReactParts(text: string, terms: readonly string[], phrases: readonly string[]): HighlightPart[] {
  if (!text) return [];
  const candidates = [...phrases, ...terms].filter((c) => c.length >= 2).map((c) => c.toLowerCase());
  if (candidates.length === 0) return [{ text, isHighlighted: false }];
  const hay = text.toLowerCase();
  // Lower-casing keeps the length for the texts the cards show but not for
  // every character; a text whose length changes is matched on its own case.
  const sameLength = hay.length === text.length;
  const parts: HighlightPart[] = [];
  // Where each candidate next occurs at or after the scan position.
  const next = candidates.map(() => -2);
  let from = 0;
  let plainStart = 0;
  while (from < text.length) {
    let best = -1;
    let bestAt = Infinity;
    for (let i = 0; i < candidates.length; i++) {
      if (next[i] !== -1 && next[i] < from) next[i] = sameLength ? hay.indexOf(candidates[i], from) : indexOfIgnoringCase(text, candidates[i], from);
      if (next[i] !== -1 && next[i] < bestAt) {
        bestAt = next[i];
        best = i;
      }
    }
    if (best < 0) break;
    const end = bestAt + candidates[best].length;
    if (bestAt > plainStart) parts.push({ text: text.slice(plainStart, bestAt), isHighlighted: false });
    parts.push({ text: text.slice(bestAt, end), isHighlighted: true });
    from = end;
    plainStart = end;
  }
  if (plainStart < text.length) parts.push({ text: text.slice(plainStart), isHighlighted: false });
  return parts;
}

function indexOfIgnoringCase(text: string, lowered: string, from: number): number {
  for (let at = from; at + lowered.length <= text.length; at++) {
    if (text.slice(at, at + lowered.length).toLowerCase() === lowered) return at;
  }
  return -1;
}

const ENCRYPTED_PREFIXES = ['[ENCRYPTED:v1:', '[PRIVATE:v1:'];

export function isEncryptedContent(text: string | null | undefined): boolean {
  return typeof text === 'string' && ENCRYPTED_PREFIXES.some((p) => text.startsWith(p));
}

/** "just now", "5 min ago", "3 hours ago", ... from unix seconds. */
export function relativeTime(createdAt: number, nowMs: number = Date.now()): string {
  const seconds = Math.floor(nowMs / 1000) - createdAt;
  if (seconds < 60) return 'just now';
  if (seconds < 3_600) return `${Math.floor(seconds / 60)} min ago`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3_600)} hours ago`;
  if (seconds < 604_800) return `${Math.floor(seconds / 86_400)} days ago`;
  if (seconds < 2_592_000) return `${Math.floor(seconds / 604_800)} weeks ago`;
  if (seconds < 31_536_000) return `${Math.floor(seconds / 2_592_000)} months ago`;
  return `${Math.floor(seconds / 31_536_000)} years ago`;
}

export function shortId(id: string): string {
  return id.length <= 16 ? id : `${id.slice(0, 8)}...${id.slice(-4)}`;
}

export function formatCount(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}K`;
  return String(n);
}

export function avatarColor(id: string): string {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = ((h << 5) - h + id.charCodeAt(i)) | 0;
  return `hsl(${Math.abs(h) % 360}, 55%, 45%)`;
}

export function avatarInitials(id: string): string {
  return id.replace(/^vx1/, '').slice(0, 2).toUpperCase();
}
