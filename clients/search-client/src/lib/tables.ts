// The query and highlighting tables as one check that runs anywhere: in
// Node through Vitest, and in the desktop's web view, where the window test
// loads this file bundled alone and calls runSearchTables().
import { PARTS_CASES } from './highlight-cases.ts';
import { HIGHLIGHT_CASES, QUERY_CASES, QUERY_NOW } from './query-cases.ts';
import { highlightToReactParts } from './highlight.ts';
import { getHighlightTerms, parseQuery } from './query.ts';

/** A value as text with its keys in order and absent keys left out. */
function canonical(value: unknown): string {
  return JSON.stringify(value, (_, v: unknown) =>
    v && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v as Record<string, unknown>).filter(([, x]) => x !== undefined).sort(([a], [b]) => (a < b ? -1 : 1)))
      : v,
  );
}

export interface TableFailure {
  table: string;
  name: string;
  got: string;
  want: string;
}

export function runSearchTables(): { ran: number; failures: TableFailure[] } {
  const failures: TableFailure[] = [];
  let ran = 0;
  const check = (table: string, name: string, got: unknown, want: unknown) => {
    ran += 1;
    const [g, w] = [canonical(got), canonical(want)];
    if (g !== w) failures.push({ table, name, got: g.slice(0, 400), want: w.slice(0, 400) });
  };
  for (const c of QUERY_CASES) check('query', c.name, parseQuery(c.query, QUERY_NOW), c.expected);
  for (const c of HIGHLIGHT_CASES) check('highlight terms', c.name, getHighlightTerms(parseQuery(c.query, QUERY_NOW)), c.expected);
  for (const c of PARTS_CASES) check('highlight parts', c.name, highlightToReactParts(c.text, c.terms, c.phrases), c.expected);
  return { ran, failures };
}
