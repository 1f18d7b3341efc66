// How a message is labelled: its author's name and colour, its times, and
// the cut of a long text.

export const AUTHOR_COLORS = ['#f47067', '#f692b2', '#e79ce6', '#a894fc', '#7cb7f9', '#68dfe0', '#70c299', '#cec677', '#e9a46b'] as const;
export const COLLAPSE_CHARS = 600;

/** The profile's name, else the message's, else a short form of the key. */
export function authorName(authorId: string, profileName?: string | null, given?: string | null): string {
  if (profileName) return profileName;
  if (given) return given;
  const lower = authorId.toLowerCase();
  if (lower.startsWith('qn1') || lower.startsWith('vx1')) return `${authorId.slice(0, 8)}...${authorId.slice(-4)}`;
  return authorId.slice(0, 12);
}

/** One colour per author, the same on every page. */
export function authorColor(authorId: string): string {
  let h = 0;
  for (let i = 0; i < authorId.length; i++) h = (Math.imul(h, 31) + authorId.charCodeAt(i)) | 0;
  return AUTHOR_COLORS[Math.abs(h) % AUTHOR_COLORS.length]!;
}

const clock = (d: Date) => d.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit', hour12: true });
const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** The clock time beside a grouped message, such as 3:07 PM. */
export function compactTime(seconds: number): string {
  return clock(new Date(seconds * 1000));
}

/** The time in a group's head: today, yesterday, or the date. */
export function fullTime(seconds: number, now: Date = new Date()): string {
  const d = new Date(seconds * 1000);
  if (sameDay(d, now)) return `Today at ${clock(d)}`;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameDay(d, yesterday)) return `Yesterday at ${clock(d)}`;
  const date = d.toLocaleDateString('en-US', { month: '2-digit', day: '2-digit', year: 'numeric' });
  return `${date} ${clock(d)}`;
}

/** The shown part of a text and whether it was cut. */
export function collapsed(text: string, expanded: boolean): { text: string; cut: boolean } {
  if (text.length <= COLLAPSE_CHARS) return { text, cut: false };
  if (expanded) return { text, cut: true };
  return { text: `${text.slice(0, COLLAPSE_CHARS).replace(/\s+$/, '')}…`, cut: true };
}
