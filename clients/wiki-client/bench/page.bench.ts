// Opening a page with 200 revisions on the stand-in: the page and its
// replies read from the node (get_content, get_replies), the revisions told
// from comments and the newest taken, then the text rendered with its links
// and contents, as the page view does. Medians over RUNS openings.
//   npm run bench -w clients/wiki-client
import { loadavg } from 'node:os';

import { cookieCall, startQn } from 'korvalent-frontend/testing';
import type { NodeCaller } from 'korvalent-frontend';

import { encodeRevisionBody, fetchWikiPage } from '../src/lib/content';
import { pageHtml, titleResolver } from '../src/lib/pageHtml';
import { fetchWikiNamespaces, titleIndex } from '../src/lib/namespaces';

const RUNS = Number(process.env.RUNS ?? 15);
const REVISIONS = 200;

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
};

// A page of some 120 lines with headings and links, which each revision grows by a line.
function pageText(revision: number): string {
  const lines: string[] = [];
  for (let section = 0; section < 12; section++) {
    lines.push(`## Section ${section}`, '');
    for (let k = 0; k < 8; k++) lines.push(`Line ${k} of section ${section}, see [[Page ${k}]] and **bold** words.`);
    lines.push('');
  }
  for (let r = 0; r < revision; r++) lines.push(`- Added in revision ${r + 1}`);
  return lines.join('\n');
}

export async function main(): Promise<void> {
  const now = Math.floor(Date.now() / 1000);
  const replies = Array.from({ length: REVISIONS }, (_, r) => ({
    ref: `rev${r}`,
    parent: 'page',
    author: 'node',
    body: encodeRevisionBody(pageText(r + 1), `Revision ${r + 1}`),
    created_at: now - 10_000 + r * 10,
  }));
  const pages = Array.from({ length: 8 }, (_, k) => ({ ref: `p${k}`, space: '@wiki:Bench', author: 'node', title: `Page ${k}`, body: 'Linked.', created_at: now - 20_000 + k }));
  const node = await startQn({
    fixture: {
      spaces: [{ name: '@wiki:Bench' }],
      posts: [{ ref: 'page', space: '@wiki:Bench', author: 'node', title: 'Long history', body: pageText(0), created_at: now - 20_000 }, ...pages],
      replies: [...replies, { ref: 'talk', parent: 'page', author: 'node', body: 'A comment, not a revision.', created_at: now - 5 }],
    },
  });
  try {
    const rpc = { call: (method: string, params: unknown) => cookieCall(node, method, params) } as unknown as NodeCaller;
    const spaceId = (await fetchWikiNamespaces(rpc)).value.find((ns) => ns.name === 'Bench')?.id ?? '';
    const listing = await rpc.call('list_space_content', { space_id: spaceId, limit: 500, offset: 0, sort: 'recent' });
    const pageId = listing.items.find((i) => i.title === 'Long history')?.content_id;
    if (!pageId) throw new Error(`the page is not listed in ${JSON.stringify(spaceId)}`);
    const resolve = titleResolver(spaceId, titleIndex(listing.items));

    const open = async () => {
      const page = await fetchWikiPage(rpc, pageId);
      if (page.revisionCount !== REVISIONS) throw new Error(`${page.revisionCount} revisions read, ${REVISIONS} written`);
      return pageHtml(page.content, resolve);
    };
    for (let i = 0; i < 3; i++) await open();
    const total: number[] = [];
    const render: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      const start = performance.now();
      const page = await fetchWikiPage(rpc, pageId);
      const read = performance.now();
      pageHtml(page.content, resolve);
      const end = performance.now();
      total.push(end - start);
      render.push(end - read);
    }
    console.log(`opening a page with ${REVISIONS} revisions, median of ${RUNS} runs after 3 warm-up runs (load average ${loadavg()[0]!.toFixed(1)})`);
    console.log(`  read from the node and rendered: median ${median(total).toFixed(1)} ms (max ${Math.max(...total).toFixed(1)}); of which rendering median ${median(render).toFixed(1)} ms`);
    // The same step on a page without revisions, for the table of scripts/bench.
    const plainId = listing.items.find((i) => i.title === 'Page 0')?.content_id;
    if (plainId) {
      for (let i = 0; i < 3; i++) pageHtml((await fetchWikiPage(rpc, plainId)).content, resolve);
      const plain: number[] = [];
      for (let i = 0; i < RUNS; i++) {
        const start = performance.now();
        pageHtml((await fetchWikiPage(rpc, plainId)).content, resolve);
        plain.push(performance.now() - start);
      }
      console.log(`  a page without revisions, read and rendered: median ${median(plain).toFixed(1)} ms`);
      console.log(['BENCH', `wiki: page with ${REVISIONS} revisions read and rendered, median`, median(total).toFixed(2), 'ms', 'a page without revisions, same run', median(plain).toFixed(2)].join('\t'));
    } else {
      console.log(['BENCH', `wiki: page with ${REVISIONS} revisions read and rendered, median`, median(total).toFixed(2), 'ms', '-', '-'].join('\t'));
    }
    console.log(['BENCH', `wiki: rendering of the page with ${REVISIONS} revisions, median`, median(render).toFixed(2), 'ms', '-', '-'].join('\t'));
  } finally {
    await node.stop();
  }
}
