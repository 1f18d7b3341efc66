// The display formats the wiki's views share: relative times, shortened
// addresses and the survival badge.

export type DateStyle = 'locale' | 'us' | 'us-time';

function dateText(seconds: number, style: DateStyle): string {
  const date = new Date(seconds * 1000);
  if (style === 'locale') return date.toLocaleDateString();
  const options: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric', year: 'numeric' };
  if (style === 'us-time') Object.assign(options, { hour: '2-digit', minute: '2-digit' });
  return date.toLocaleString('en-US', options);
}

/** "just now", "5m ago", "3h ago", "2d ago", then a date. */
export function shortRelativeTime(seconds: number, style: DateStyle, now = Date.now() / 1000): string {
  const age = now - seconds;
  if (age < 60) return 'just now';
  if (age < 3_600) return `${Math.floor(age / 60)}m ago`;
  if (age < 86_400) return `${Math.floor(age / 3_600)}h ago`;
  if (age < 604_800) return `${Math.floor(age / 86_400)}d ago`;
  return dateText(seconds, style);
}

/** The page view's form: "5 minutes ago", then the locale's date and time. */
export function longRelativeTime(seconds: number, now = Date.now() / 1000): string {
  const age = now - seconds;
  if (age < 60) return 'just now';
  if (age < 3_600) return `${Math.floor(age / 60)} minutes ago`;
  if (age < 86_400) return `${Math.floor(age / 3_600)} hours ago`;
  if (age < 604_800) return `${Math.floor(age / 86_400)} days ago`;
  return new Date(seconds * 1000).toLocaleString();
}

/** At most 16 characters whole, else the first `head`, "..." and the last 6. */
export function shortAddress(text: string, head: 8 | 10): string {
  return text.length <= 16 ? text : `${text.slice(0, head)}...${text.slice(-6)}`;
}

export type SurvivalTone = 'fresh' | 'aging' | 'decaying';

export interface Survival {
  percent: number;
  tone: SurvivalTone;
  label: 'Healthy' | 'Aging' | 'Decaying';
}

export function survivalOf(decayProbability: number): Survival {
  const percent = Math.round((1 - decayProbability) * 100);
  if (percent > 75) return { percent, tone: 'fresh', label: 'Healthy' };
  if (percent > 25) return { percent, tone: 'aging', label: 'Aging' };
  return { percent, tone: 'decaying', label: 'Decaying' };
}

/** "1 page", "3 pages". */
export function pagesText(count: number): string {
  return `${count} ${count === 1 ? 'page' : 'pages'}`;
}

/** A namespace's route. */
export function namespacePath(namespaceId: string): string {
  return `/ns/${encodeURIComponent(namespaceId)}`;
}

/** A page's route; the ":" of a content id stays readable in the address. */
export function pagePath(namespaceId: string, pageId: string): string {
  return `${namespacePath(namespaceId)}/page/${encodeURIComponent(pageId).replace(/%3A/gi, ':')}`;
}
