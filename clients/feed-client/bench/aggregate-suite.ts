// The home feed's aggregation as the benchmark measures it, in the browser
// page: every followed source read from the node, then page one of 20
// cards, then every page the cursor walks to the end.
import { KorvalentRpc } from 'korvalent-frontend';

import { dedupeAndSort, gatherFeed, type FeedCursor } from '../src/lib/feed';
import { feedCalls } from '../src/lib/nodeCalls';
import type { FeedSource } from '../src/lib/preferences';
import type { AggregateConfig, AggregateFigures } from './shape';

const source = (type: FeedSource['type'], id: string): FeedSource => ({ type, id, addedAt: 1, muted: false, notifications: true });
const quiet = { info: () => {}, error: () => {} };

export async function measureAggregation(config: AggregateConfig): Promise<AggregateFigures> {
  const calls = feedCalls(new KorvalentRpc({ endpoint: config.endpoint }));
  const sources = { spaces: config.spaceIds.map((id) => source('space', id)), users: config.userIds.map((id) => source('user', id)) };
  const figures: AggregateFigures = { firstPageMs: [], wholeSetMs: [], cards: 0, pages: 0 };
  for (let run = 0; run < config.runs; run++) {
    const start = performance.now();
    const items = await gatherFeed(calls, sources, quiet);
    let page = dedupeAndSort(items, 'recent');
    figures.firstPageMs.push(performance.now() - start);
    let cards = page.items.length;
    let pages = 1;
    while (page.hasMore) {
      page = dedupeAndSort(items, 'recent', page.cursor as FeedCursor);
      cards += page.items.length;
      pages++;
    }
    figures.wholeSetMs.push(performance.now() - start);
    figures.cards = cards;
    figures.pages = pages;
  }
  return figures;
}
