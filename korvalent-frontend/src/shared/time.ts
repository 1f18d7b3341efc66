// The clients' time formats: how long ago, and a local date and time.
const MINUTE = 60;
const HOUR = 3_600;
const DAY = 86_400;
const WEEK = 604_800;
const MONTH = 2_592_000;

export interface AgeOptions {
  /** The largest unit: days (an invite's age) or 30-day months (default). */
  largest?: 'day' | 'month';
}

/** "just now" under a minute (and for the future), else minutes, hours, days, weeks or months ago. */
export function formatAge(elapsedSeconds: number, options: AgeOptions = {}): string {
  const d = elapsedSeconds;
  if (d < MINUTE) return 'just now';
  if (d < HOUR) return `${Math.floor(d / MINUTE)}m ago`;
  if (d < DAY) return `${Math.floor(d / HOUR)}h ago`;
  if (options.largest === 'day' || d < WEEK) return `${Math.floor(d / DAY)}d ago`;
  if (d < MONTH) return `${Math.floor(d / WEEK)}w ago`;
  return `${Math.floor(d / MONTH)}mo ago`;
}

/** How long ago a time in UNIX seconds was, counted in whole seconds of the clock. */
export function formatRelativeTime(seconds: number, nowMs: number = Date.now()): string {
  return formatAge(Math.floor(nowMs / 1000) - seconds);
}

/** A time in UNIX seconds as the local date and time ("Dec 16, 2026, 3:04 PM"). */
export function formatDateTime(seconds: number): string {
  return new Date(seconds * 1000).toLocaleString(undefined, {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  });
}
