// The query syntax as a table of cases, kept as data so that the same table
// runs in Node and, through the client's window tests, in the web view.

import type { ParsedQuery } from './query.ts';

/** The moment every case is parsed at: 15 January 2025, 12:30:45.5 UTC. */
export const QUERY_NOW = new Date(Date.UTC(2025, 0, 15, 12, 30, 45, 500));

const NOW_S = 1736944245;
const DAY = 86_400;
const localMidnight = (daysBack: number): number => {
  const d = QUERY_NOW;
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - daysBack).getTime() / 1000;
};

export interface QueryCase {
  name: string;
  query: string;
  /** The whole parse: absent keys must be absent. */
  expected: ParsedQuery;
}

const q = (parts: Partial<ParsedQuery>): ParsedQuery => ({ terms: [], phrases: [], excludeTerms: [], ...parts });

export const QUERY_CASES: readonly QueryCase[] = [
  { name: 'empty', query: '', expected: q({}) },
  { name: 'blank', query: ' \t\n ', expected: q({}) },
  {
    name: 'author, type, phrase and a word',
    query: 'author:vx1abc type:thread "exact words" rust',
    expected: q({ author: 'vx1abc', type: 'thread', phrases: ['exact words'], terms: ['rust'] }),
  },
  { name: 'an operator inside a phrase is phrase text', query: '"author:bob said"', expected: q({ phrases: ['author:bob said'] }) },
  { name: 'phrase inside is taken as written', query: '" padded "', expected: q({ phrases: [' padded '] }) },
  { name: 'operator name in capitals, value as typed', query: 'Author:Bob', expected: q({ author: 'Bob' }) },
  { name: 'space as typed', query: 'space:sp1xyz', expected: q({ space: 'sp1xyz' }) },
  { name: 'type words', query: 'type:Comments', expected: q({ type: 'reply' }) },
  { name: 'an unknown type word clears the type', query: 'type:thread type:nonsense', expected: q({}) },
  { name: 'a later type replaces an earlier one', query: 'type:thread type:users', expected: q({ type: 'user' }) },
  { name: 'a bare count is a minimum', query: 'replies:5', expected: q({ minReplies: 5 }) },
  { name: '"<5" means fewer than five', query: 'replies:<5', expected: q({ maxReplies: 4 }) },
  { name: '"<=5" means at most five', query: 'reactions:<=5', expected: q({ maxReactions: 5 }) },
  { name: '">10" is at least ten', query: 'replies:>10', expected: q({ minReplies: 10 }) },
  { name: '">=" and "=" are minimums', query: 'replies:>=3 reactions:=2', expected: q({ minReplies: 3, minReactions: 2 }) },
  { name: 'an unreadable count sets none', query: 'replies:many', expected: q({}) },
  { name: 'an unreadable count clears an earlier one', query: 'replies:3 replies:lots', expected: q({}) },
  { name: 'contradicting counts: the later one stands', query: 'replies:>10 replies:<5', expected: q({ maxReplies: 4 }) },
  { name: 'a count too large to be exact is unreadable', query: `reactions:${'9'.repeat(400)}`, expected: q({}) },
  { name: 'ISO date is midnight UTC', query: 'after:2024-06-01', expected: q({ after: 1717200000 }) },
  { name: 'a year alone', query: 'before:2024', expected: q({ before: 1704067200 }) },
  { name: 'ISO date-time, fraction dropped', query: 'after:2024-06-01T10:00:00.900Z', expected: q({ after: 1717236000 }) },
  { name: 'days', query: 'before:7d', expected: q({ before: NOW_S - 7 * DAY }) },
  { name: 'weeks', query: 'before:2w', expected: q({ before: NOW_S - 14 * DAY }) },
  { name: 'months of 30 days', query: 'after:1m', expected: q({ after: NOW_S - 30 * DAY }) },
  { name: 'years of 365 days, any case', query: 'after:2Y', expected: q({ after: NOW_S - 730 * DAY }) },
  { name: 'today is local midnight', query: 'after:today', expected: q({ after: localMidnight(0) }) },
  { name: 'yesterday, any case', query: 'after:YESTERDAY', expected: q({ after: localMidnight(1) }) },
  { name: 'an unreadable date clears it', query: 'after:2024 after:someday', expected: q({}) },
  { name: 'contradicting dates are both kept', query: 'after:2025-01-01 before:2024-01-01', expected: q({ after: 1735689600, before: 1704067200 }) },
  { name: 'has:media', query: 'has:MEDIA cats', expected: q({ hasMedia: true, terms: ['cats'] }) },
  { name: 'has: with another value does nothing and leaves the text', query: 'has:images', expected: q({}) },
  { name: 'unknown operator disappears', query: 'foo:bar baz', expected: q({ terms: ['baz'] }) },
  { name: 'a web address disappears', query: 'see https://example.org/x now', expected: q({ terms: ['see', 'now'] }) },
  { name: 'an operator in the middle of a word', query: 'x.author:bob', expected: q({ author: 'bob', terms: ['x.'] }) },
  { name: 'a colon without value or name stays', query: 'a: :b ::', expected: q({ terms: ['a:', ':b', '::'] }) },
  { name: 'hyphenated word', query: 'well-known', expected: q({ terms: ['well'], excludeTerms: ['known'] }) },
  { name: 'exclusion alone', query: '-spam', expected: q({ excludeTerms: ['spam'] }) },
  { name: '"or" in any case is removed', query: 'cats or dogs OR Or birds', expected: q({ terms: ['cats', 'dogs', 'birds'] }) },
  { name: '"or" inside a word stays', query: 'order for', expected: q({ terms: ['order', 'for'] }) },
  { name: 'an odd quote stays in a term', query: '"one" "two', expected: q({ phrases: ['one'], terms: ['"two'] }) },
  {
    name: 'FTS operators and parentheses are plain terms',
    query: '(rust OR go) AND NOT c* NEAR(a b) ^x',
    expected: q({ terms: ['(rust', 'go)', 'AND', 'NOT', 'c*', 'NEAR(a', 'b)', '^x'] }),
  },
  { name: 'a query of quotes', query: '"'.repeat(10_000), expected: q({ terms: ['"'.repeat(10_000)] }) },
  { name: 'many phrases', query: '"a" '.repeat(2_500), expected: q({ phrases: Array<string>(2_500).fill('a') }) },
  { name: '10,000 characters of one word', query: 'x'.repeat(10_000), expected: q({ terms: ['x'.repeat(10_000)] }) },
  { name: '10,000 characters of words', query: 'ab '.repeat(3_333), expected: q({ terms: Array<string>(3_333).fill('ab') }) },
  { name: 'colons without end', query: 'a:'.repeat(5_000), expected: q({}) },
  { name: 'a long word before a colon and space', query: `${'w'.repeat(10_000)}: x`, expected: q({ terms: [`${'w'.repeat(10_000)}:`, 'x'] }) },
  { name: 'hyphens', query: '-'.repeat(10_000), expected: q({ excludeTerms: ['-'.repeat(9_999)] }) },
  { name: 'stars and colons', query: '*:* ** :', expected: q({ terms: ['*:*', '**', ':'] }) },
];

export interface HighlightCase {
  name: string;
  query: string;
  expected: { terms: string[]; phrases: string[] };
}

export const HIGHLIGHT_CASES: readonly HighlightCase[] = [
  { name: 'terms and phrases, no filters or exclusions', query: 'rust "memory safety" -java author:bob', expected: { terms: ['rust'], phrases: ['memory safety'] } },
  { name: 'nothing to highlight', query: 'type:thread -x', expected: { terms: [], phrases: [] } },
];
