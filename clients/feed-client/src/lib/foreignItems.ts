// Items of the other apps that reach the home feed through a followed author
// or space: a wiki page (a post in an app namespace) and a chat channel (a
// top-level post with a title and no body). The feed shows what they are
// and hands them to their app instead of reading them as posts.
import { SpaceClass, spaceClassOf, spaceIdToHex, type ClientName } from 'korvalent-frontend';

import type { FeedItem } from './feed';

export interface ForeignItem {
  app: Extract<ClientName, 'wiki' | 'chat'>;
  /** What the item is, shown beside its title. */
  kind: string;
  /** The route in that app. */
  path: string;
  action: string;
}

/**
 * Whether a post is a chat channel: a title and nothing else. A post whose
 * text the node does not hold yet is a post still: its body is unknown, not
 * empty.
 */
function isChannel(item: Pick<FeedItem, 'type' | 'title' | 'body' | 'bodyMissing' | 'mediaRefs'>): boolean {
  return item.type === 'post' && !item.bodyMissing && Boolean(item.title?.trim()) && !item.body.trim() && !item.mediaRefs?.length;
}

/** The wiki's route of a page; the ":" of a content id stays readable, as the wiki writes it. */
function wikiPagePath(namespaceId: string, pageId: string): string {
  return `/ns/${encodeURIComponent(namespaceId)}/page/${encodeURIComponent(pageId).replace(/%3A/gi, ':')}`;
}

export function foreignItem(item: FeedItem): ForeignItem | null {
  const hex = spaceIdToHex(item.spaceId);
  const spaceClass = hex ? spaceClassOf(hex) : null;
  if (spaceClass === SpaceClass.App) {
    if (item.type !== 'post') return null;
    return { app: 'wiki', kind: 'Wiki page', path: wikiPagePath(item.spaceId, item.id), action: 'Open in Wiki' };
  }
  if (spaceClass === SpaceClass.Social && isChannel(item)) {
    return { app: 'chat', kind: 'Chat channel', path: `/channels/${item.spaceId}/${item.id}`, action: 'Open in Chat' };
  }
  return null;
}
