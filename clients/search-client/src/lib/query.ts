// The search box's query syntax: free text with quoted phrases, operators and
// exclusions, taken out of the text in successive passes.

export type ContentType = 'space' | 'thread' | 'reply' | 'user';

export interface ParsedQuery {
  terms: string[];
  phrases: string[];
  excludeTerms: string[];
  author?: string;
  space?: string;
  type?: ContentType;
  /** Unix seconds. */
  before?: number;
  /** Unix seconds. */
  after?: number;
  hasMedia?: true;
  minReplies?: number;
  /** From "<" and "<=": the node takes only minimums, so results are held to it here. */
  maxReplies?: number;
  minReactions?: number;
  maxReactions?: number;
}

const TYPE_WORDS = new Map<string, ContentType>([
  ['space', 'space'],
  ['spaces', 'space'],
  ['thread', 'thread'],
  ['threads', 'thread'],
  ['post', 'thread'],
  ['posts', 'thread'],
  ['reply', 'reply'],
  ['replies', 'reply'],
  ['comment', 'reply'],
  ['comments', 'reply'],
  ['user', 'user'],
  ['users', 'user'],
  ['identity', 'user'],
  ['identities', 'user'],
]);

const DAY = 86_400;
const RELATIVE_UNITS: Record<string, number> = { d: DAY, w: 7 * DAY, m: 30 * DAY, y: 365 * DAY };

const toSeconds = (ms: number): number => Math.trunc(ms / 1000);

function localMidnight(now: Date, daysBack: number): number {
  const day = new Date(now.getTime());
  day.setDate(day.getDate() - daysBack);
  day.setHours(0, 0, 0, 0);
  return toSeconds(day.getTime());
}

/**
 * A date value in unix seconds, or undefined. The relative forms come first:
 * the platform's date parser is lenient in ways that differ between engines,
 * and must not get to read "1m" or "2y" as some date of its own.
 */
function parseDate(value: string, now: Date): number | undefined {
  const word = value.toLowerCase();
  if (word === 'today') return localMidnight(now, 0);
  if (word === 'yesterday') return localMidnight(now, 1);
  const relative = /^(\d+)([dwmy])$/.exec(word);
  if (relative) {
    const seconds = toSeconds(now.getTime()) - Number(relative[1]) * RELATIVE_UNITS[relative[2]];
    return Number.isSafeInteger(seconds) ? seconds : undefined;
  }
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? toSeconds(ms) : undefined;
}

interface Bounds {
  min?: number;
  max?: number;
}

/**
 * A comparison. A bare number, ">", ">=" and "=" are minimums (at least that
 * many); "<" means fewer than, "<=" at most. Undefined when unreadable.
 */
function parseComparison(value: string): Bounds | undefined {
  const match = /^(>=|<=|>|<|=)?(\d+)$/.exec(value);
  if (!match) return undefined;
  const n = Number(match[2]);
  if (!Number.isSafeInteger(n)) return undefined;
  if (match[1] === '<') return { max: n - 1 };
  if (match[1] === '<=') return { max: n };
  return { min: n };
}

function setBounds(query: ParsedQuery, min: 'minReplies' | 'minReactions', max: 'maxReplies' | 'maxReactions', value: string): void {
  // A later operator of the same name replaces the earlier one whole.
  delete query[min];
  delete query[max];
  const bounds = parseComparison(value);
  if (bounds?.min !== undefined) query[min] = bounds.min;
  if (bounds?.max !== undefined) query[max] = bounds.max;
}

function setOptional<K extends 'before' | 'after' | 'type'>(query: ParsedQuery, key: K, value: ParsedQuery[K] | undefined): void {
  if (value === undefined) delete query[key];
  else query[key] = value;
}

function applyOperator(query: ParsedQuery, name: string, value: string, now: Date): void {
  switch (name) {
    case 'author':
      query.author = value;
      break;
    case 'space':
      query.space = value;
      break;
    case 'type':
      setOptional(query, 'type', TYPE_WORDS.get(value.toLowerCase()));
      break;
    case 'before':
    case 'after':
      setOptional(query, name, parseDate(value, now));
      break;
    case 'has':
      if (value.toLowerCase() === 'media') query.hasMedia = true;
      break;
    case 'replies':
      setBounds(query, 'minReplies', 'maxReplies', value);
      break;
    case 'reactions':
      setBounds(query, 'minReactions', 'maxReactions', value);
      break;
  }
}

const isWordCode = (c: number): boolean =>
  (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
const isSpace = (ch: string): boolean => /\s/.test(ch);

/**
 * Every "name:value" stretch (word characters, a colon, non-white-space) is
 * handed to `take` and replaced by a space. Found from each colon backwards
 * and forwards, so long words without a colon cost one look each.
 */
function extractOperators(text: string, take: (name: string, value: string) => void): string {
  const out: string[] = [];
  let copied = 0;
  let search = 0;
  for (;;) {
    const colon = text.indexOf(':', search);
    if (colon < 0) break;
    search = colon + 1;
    let start = colon;
    while (start > copied && isWordCode(text.charCodeAt(start - 1))) start--;
    if (start === colon || colon + 1 >= text.length || isSpace(text[colon + 1])) continue;
    let end = colon + 1;
    while (end < text.length && !isSpace(text[end])) end++;
    take(text.slice(start, colon).toLowerCase(), text.slice(colon + 1, end));
    out.push(text.slice(copied, start), ' ');
    copied = search = end;
  }
  out.push(text.slice(copied));
  return out.join('');
}

/** Splits a query into terms, phrases, exclusions and filters. Never throws. */
export function parseQuery(text: string, now: Date = new Date()): ParsedQuery {
  const query: ParsedQuery = { terms: [], phrases: [], excludeTerms: [] };
  let rest = text.trim();
  rest = rest.replace(/"([^"]+)"/g, (_, phrase: string) => {
    query.phrases.push(phrase);
    return ' ';
  });
  rest = extractOperators(rest, (name, value) => applyOperator(query, name, value, now));
  rest = rest.replace(/-(\S+)/g, (_, term: string) => {
    query.excludeTerms.push(term);
    return ' ';
  });
  rest = rest.replace(/\bor\b/gi, '');
  query.terms = rest.split(/\s+/).filter((term) => term !== '');
  return query;
}

/** What the result cards highlight. */
export function getHighlightTerms(query: ParsedQuery): { terms: string[]; phrases: string[] } {
  return { terms: [...query.terms], phrases: [...query.phrases] };
}

/** What a result shows of itself for the filters the node cannot apply. */
export interface ResultFacts {
  /** The result's own text: title, body, name, bio, as the result type has them. */
  text: string;
  replies?: number;
  reactions?: number;
}

const within = (value: number | undefined, min: number | undefined, max: number | undefined): boolean =>
  value === undefined || ((min === undefined || value >= min) && (max === undefined || value <= max));

/**
 * Whether a result passes the parts of the query that the node is not sent:
 * no excluded term in its text (letter case ignored), and its counts within
 * the upper bounds (and the lower ones, which cost nothing to check again).
 */
export function passesClientFilters(query: ParsedQuery, result: ResultFacts): boolean {
  const text = result.text.toLowerCase();
  if (query.excludeTerms.some((term) => text.includes(term.toLowerCase()))) return false;
  return (
    within(result.replies, query.minReplies, query.maxReplies) &&
    within(result.reactions, query.minReactions, query.maxReactions)
  );
}

const WORD = /[\p{L}\p{N}]/u;
const FILTERS = ['author', 'space', 'type', 'before', 'after', 'hasMedia', 'minReplies', 'maxReplies', 'minReactions', 'maxReactions'] as const;

/**
 * Whether the query can find nothing: it has text to look for, yet none of
 * it holds a letter or digit ("???"), and no operator or exclusion narrows a
 * listing. Such text matches no word anywhere, so it must not list
 * everything the node holds.
 */
export function findsNothing(query: ParsedQuery): boolean {
  const text = [...query.terms, ...query.phrases];
  if (text.length === 0 || text.some((t) => WORD.test(t))) return false;
  return query.excludeTerms.length === 0 && FILTERS.every((f) => query[f] === undefined);
}
