// Line diff by longest common subsequence. The table is quadratic, so the
// lines both texts share at their start and end are taken out first (an
// edit of a long page leaves a small middle), lines are compared as
// numbers, and a middle still too large is refused rather than allowed to
// take the page's memory.

export interface DiffLine {
  type: 'added' | 'removed' | 'unchanged';
  text: string;
  /** 1-based; unchanged and removed lines. */
  oldLineNumber?: number;
  /** 1-based; unchanged and added lines. */
  newLineNumber?: number;
}

/** 25 million cells: 50 MB of table at most. */
export const DIFF_CELL_LIMIT = 25_000_000;

export interface DiffOutcome {
  lines: DiffLine[];
  /** Set when the changed stretch was too large to compare; `lines` is then empty. */
  tooLarge: boolean;
}

export function computeDiff(oldText: string, newText: string, cellLimit = DIFF_CELL_LIMIT): DiffOutcome {
  const a = oldText.split('\n');
  const b = newText.split('\n');
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  const m = endA - start;
  const n = endB - start;
  if ((m + 1) * (n + 1) > cellLimit) return { lines: [], tooLarge: true };

  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) ids.set(line, (id = ids.size));
    return id;
  };
  const x = new Int32Array(m);
  const y = new Int32Array(n);
  for (let i = 0; i < m; i++) x[i] = idOf(a[start + i]);
  for (let j = 0; j < n; j++) y[j] = idOf(b[start + j]);

  const width = n + 1;
  const table = Math.min(m, n) < 0xffff ? new Uint16Array((m + 1) * width) : new Uint32Array((m + 1) * width);
  for (let i = 1; i <= m; i++) {
    const row = i * width;
    const up = row - width;
    const xi = x[i - 1];
    for (let j = 1; j <= n; j++) {
      table[row + j] = xi === y[j - 1] ? table[up + j - 1] + 1 : Math.max(table[up + j], table[row + j - 1]);
    }
  }

  // Walked back from the end; the shared tail first, the shared head last.
  const out: DiffLine[] = [];
  for (let k = a.length - 1; k >= endA; k--) {
    out.push({ type: 'unchanged', text: a[k], oldLineNumber: k + 1, newLineNumber: k - endA + endB + 1 });
  }
  let i = m;
  let j = n;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && x[i - 1] === y[j - 1]) {
      out.push({ type: 'unchanged', text: a[start + i - 1], oldLineNumber: start + i, newLineNumber: start + j });
      i--;
      j--;
    } else if (j > 0 && (i === 0 || table[i * width + j - 1] >= table[(i - 1) * width + j])) {
      out.push({ type: 'added', text: b[start + j - 1], newLineNumber: start + j });
      j--;
    } else {
      out.push({ type: 'removed', text: a[start + i - 1], oldLineNumber: start + i });
      i--;
    }
  }
  for (let k = start - 1; k >= 0; k--) out.push({ type: 'unchanged', text: a[k], oldLineNumber: k + 1, newLineNumber: k + 1 });
  out.reverse();
  return { lines: out, tooLarge: false };
}
