// The benchmark's network and figures, shared by the runner and its page.
export const SPACES = 50;
export const USERS = 20;
export const POSTS = 5000;
/** Posts of the followed users, in a space nobody follows. */
export const USER_POSTS_EACH = 25;

export interface AggregateConfig {
  endpoint: string;
  spaceIds: string[];
  userIds: string[];
  runs: number;
}

export interface AggregateFigures {
  firstPageMs: number[];
  wholeSetMs: number[];
  cards: number;
  pages: number;
}

export const median = (xs: readonly number[]): number => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)] ?? NaN;
};
