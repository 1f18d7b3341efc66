// A page's discussion: the replies that answer the page or one of its
// comments, revisions (and what answers them) left out.

import { decodeRevisionBody, REVISION_MARKER, toUnixSeconds } from './content';

export interface WikiComment {
  id: string;
  authorAddress: string;
  /** The author's profile name, when the node has one. */
  authorName?: string;
  body: string;
  timestamp: number;
  parentId: string;
  children: WikiComment[];
}

/** A reply as the node lists it; a listing may carry only a preview of the body. */
export interface ReplyRow {
  content_id: string;
  parent_id?: string | null;
  author_id?: string | null;
  body?: string | null;
  body_preview?: string | null;
  display_name?: string | null;
  created_at?: number | null;
}

export function discussionTree(rows: readonly ReplyRow[], pageId: string): WikiComment[] {
  const comments = rows
    .map((row) => ({ row, body: row.body ?? row.body_preview ?? '', whole: typeof row.body === 'string' }))
    // A whole body with a damaged header is a comment; a preview cut before
    // its header's end is still a revision.
    .filter(({ body, whole }) => !decodeRevisionBody(body).isRevision && (whole || !body.startsWith(REVISION_MARKER)));
  const kept = new Set<string>([pageId]);
  const byId = new Map<string, WikiComment>();
  let grew = true;
  while (grew) {
    grew = false;
    for (const { row, body } of comments) {
      if (byId.has(row.content_id) || !row.parent_id || !kept.has(row.parent_id)) continue;
      kept.add(row.content_id);
      byId.set(row.content_id, {
        id: row.content_id,
        authorAddress: row.author_id ?? '',
        ...(row.display_name ? { authorName: row.display_name } : {}),
        body,
        timestamp: toUnixSeconds(row.created_at),
        parentId: row.parent_id,
        children: [],
      });
      grew = true;
    }
  }
  // In the node's order, so that the stable sort keeps it for equal times.
  const ordered = comments.map(({ row }) => byId.get(row.content_id)).filter((c): c is WikiComment => c !== undefined);
  const roots: WikiComment[] = [];
  for (const c of ordered) (c.parentId === pageId ? roots : byId.get(c.parentId)!.children).push(c);
  const sort = (list: WikiComment[]) => {
    list.sort((a, b) => a.timestamp - b.timestamp);
    list.forEach((c) => sort(c.children));
  };
  sort(roots);
  return roots;
}

export function countComments(list: readonly WikiComment[]): number {
  return list.reduce((n, c) => n + 1 + countComments(c.children), 0);
}
