// Line diff by longest common subsequence, walked back from the end of both
// texts: a line both share is taken first, then a new line as added when
// that keeps the common part longest, else an old line as removed. Removed
// lines so come before added ones in a changed stretch, and a tie takes the
// new line as added first.
//
// The whole table of common lengths is quadratic in memory, and a 20,000-line
// page would need 400 M cells. The walk needs less: for a cell it only asks
// whether the cell to its left still has the longest common part, that is
// whether that cell lies within d - 1 edits of the start, d being the walk's
// own distance there. Along each diagonal the distance from the start never
// falls, so the cells within d edits are a run from the diagonal's start to
// its furthest reaching cell: the frontiers of the greedy edit-distance
// search from the start answer every question of the walk. The search costs
// time in proportion to the texts' length times their distance. The walk
// needs the frontiers from the last down to the first; they are computed
// forward, so a range too large to keep is halved, its upper half walked
// from a kept frontier first, and the lower half recomputed after. Memory
// stays at a fixed buffer plus one frontier per halving.

export interface DiffLine {
  type: 'added' | 'removed' | 'unchanged';
  text: string;
  /** 1-based; unchanged and removed lines. */
  oldLineNumber?: number;
  /** 1-based; unchanged and added lines. */
  newLineNumber?: number;
}

/**
 * Steps of the edit-distance search allowed before the texts are refused as
 * too different to compare: a few hundred milliseconds of work.
 */
export const DIFF_WORK_LIMIT = 60_000_000;

/** Frontier entries kept at once for the walk: 16 MB. */
export const DIFF_KEPT_ENTRIES = 4_000_000;

export interface DiffOutcome {
  lines: DiffLine[];
  /** Set when the texts differ too much to compare in bounded time; `lines` is then empty. */
  tooLarge: boolean;
}

/** No cell of a diagonal is within reach. */
const NONE = -1;

class TooMuchWork extends Error {}

/**
 * The greedy search over old lines `x` and new lines `y` (as numbers). A
 * state holds, for every diagonal k = i - j at offset k + n, the furthest old
 * line index i reached with d edits (diagonals of d's parity) and with d - 1
 * (the other parity), which is all the next step needs.
 */
class Search {
  work = 0;
  constructor(
    readonly x: Int32Array,
    readonly y: Int32Array,
    readonly workLimit: number,
  ) {}

  get m(): number {
    return this.x.length;
  }
  get n(): number {
    return this.y.length;
  }

  /** The state of distance 0: the lines both texts open with. */
  start(): Int32Array {
    const v = new Int32Array(this.m + this.n + 1).fill(NONE);
    v[this.n] = this.slide(0, 0);
    return v;
  }

  /** Follows equal lines from (i, i - k) as far as they go. */
  private slide(i: number, k: number): number {
    const { x, y, m, n } = this;
    let j = i - k;
    const from = i;
    while (i < m && j < n && x[i] === y[j]) {
      i++;
      j++;
    }
    this.work += i - from;
    return i;
  }

  /** Moves `v` from distance d - 1 to distance d. */
  step(v: Int32Array, d: number): void {
    const { m, n } = this;
    const low = Math.max(-d, -n);
    const high = Math.min(d, m);
    // Diagonals of d's parity only; the first one inside the grid.
    const first = low + ((((low + d) % 2) + 2) % 2);
    this.work += high - first + 1;
    if (this.work > this.workLimit) throw new TooMuchWork();
    for (let k = first; k <= high; k += 2) {
      // Kept from distance d - 2: the distance along a diagonal never falls.
      let best = v[k + n];
      // One new line more, from the diagonal above; at the last new line the
      // cell one old line back, also one edit from there.
      if (k + 1 <= m && k + 1 <= d - 1) {
        const i = v[k + 1 + n];
        if (i !== NONE) best = Math.max(best, i - k - 1 < n ? i : i - 1);
      }
      // One old line more, from the diagonal below; at the last old line the
      // cell one new line back.
      if (k - 1 >= -n && k - 1 >= -(d - 1)) {
        const i = v[k - 1 + n];
        if (i !== NONE) best = Math.max(best, i < m ? i + 1 : i);
      }
      v[k + n] = best === NONE ? NONE : this.slide(best, k);
    }
  }

  /** The frontier of distance d, as kept for the walk: diagonals -d, -d + 2, ..., d. */
  keep(v: Int32Array, d: number): Int32Array {
    const { m, n } = this;
    const out = new Int32Array(d + 1).fill(NONE);
    for (let k = -d; k <= d; k += 2) if (k >= -n && k <= m) out[(k + d) >> 1] = v[k + n];
    return out;
  }
}

/** The texts' distance: the least number of lines added and removed. */
function distance(search: Search): number {
  const { m, n } = search;
  const v = search.start();
  let d = 0;
  while (v[m - n + n] !== m) search.step(v, ++d);
  return d;
}

interface Walk {
  i: number;
  j: number;
  /** Backwards: the last line first. */
  out: DiffLine[];
}

export function computeDiff(oldText: string, newText: string, workLimit = DIFF_WORK_LIMIT, keptEntries = DIFF_KEPT_ENTRIES): DiffOutcome {
  const a = oldText.split('\n');
  const b = newText.split('\n');
  // The lines both end with are where the walk starts anyway.
  let endA = a.length;
  let endB = b.length;
  const tail: DiffLine[] = [];
  while (endA > 0 && endB > 0 && a[endA - 1] === b[endB - 1]) {
    tail.push({ type: 'unchanged', text: a[endA - 1], oldLineNumber: endA, newLineNumber: endB });
    endA--;
    endB--;
  }
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) ids.set(line, (id = ids.size));
    return id;
  };
  const x = new Int32Array(endA);
  const y = new Int32Array(endB);
  for (let i = 0; i < endA; i++) x[i] = idOf(a[i]);
  for (let j = 0; j < endB; j++) y[j] = idOf(b[j]);

  const search = new Search(x, y, workLimit);
  let total: number;
  try {
    total = distance(search);
  } catch (failure) {
    if (failure instanceof TooMuchWork) return { lines: [], tooLarge: true };
    throw failure;
  }
  // The walk recomputes at most a few times what the search did once.
  search.work = Number.NEGATIVE_INFINITY;

  const walk: Walk = { i: endA, j: endB, out: tail };
  const slideBack = () => {
    while (walk.i > 0 && walk.j > 0 && x[walk.i - 1] === y[walk.j - 1]) {
      walk.out.push({ type: 'unchanged', text: a[walk.i - 1], oldLineNumber: walk.i, newLineNumber: walk.j });
      walk.i--;
      walk.j--;
    }
  };
  // One edit back from distance d, given the frontier of distance d - 1.
  const editBack = (d: number, below: Int32Array) => {
    const { i, j } = walk;
    const k = i - j;
    const left = j > 0 && (i === 0 || (Math.abs(k + 1) <= d - 1 && below[(k + 1 + d - 1) >> 1] >= i));
    if (left) {
      walk.out.push({ type: 'added', text: b[j - 1], newLineNumber: j });
      walk.j--;
    } else {
      walk.out.push({ type: 'removed', text: a[i - 1], oldLineNumber: i });
      walk.i--;
    }
  };
  // Walks from distance `high` down to `low`, `state` being the search at distance `low`.
  const walkDown = (low: number, state: Int32Array, high: number): void => {
    if (high <= low) return;
    let entries = 0;
    for (let d = low; d < high; d++) entries += d + 1;
    if (entries <= keptEntries || high - low === 1) {
      const kept: Int32Array[] = [];
      const v = state.slice();
      for (let d = low; d < high; d++) {
        if (d > low) search.step(v, d);
        kept.push(search.keep(v, d));
      }
      for (let d = high; d > low; d--) {
        slideBack();
        editBack(d, kept[d - 1 - low]);
      }
      return;
    }
    const mid = (low + high) >> 1;
    const v = state.slice();
    for (let d = low + 1; d <= mid; d++) search.step(v, d);
    walkDown(mid, v, high);
    walkDown(low, state, mid);
  };
  walkDown(0, search.start(), total);
  slideBack();
  walk.out.reverse();
  return { lines: walk.out, tooLarge: false };
}
