// @vitest-environment node
// The web view's check of the tables passes here too, and notices a wrong answer.
import { describe, expect, it } from 'vitest';

import { PARTS_CASES } from './highlight-cases.ts';
import { QUERY_CASES } from './query-cases.ts';
import { runSearchTables } from './tables.ts';

describe('runSearchTables', () => {
  it('runs every case and finds nothing wrong', () => {
    const { ran, failures } = runSearchTables();
    expect(failures).toEqual([]);
    expect(ran).toBeGreaterThanOrEqual(QUERY_CASES.length + PARTS_CASES.length);
  });

  it('reports a case whose answer differs', () => {
    const saved = QUERY_CASES[0].expected.terms;
    (QUERY_CASES[0].expected as { terms: string[] }).terms = ['wrong'];
    try {
      expect(runSearchTables().failures.map((f) => f.name)).toEqual([QUERY_CASES[0].name]);
    } finally {
      (QUERY_CASES[0].expected as { terms: string[] }).terms = saved;
    }
  });
});
