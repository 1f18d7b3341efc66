// The forum's reads of spaces, threads, replies and reactions: the runtime's
// reading hooks with the forum's options.
import { CONTENT_READ_CLIENT_OPTIONS, createContentReads } from 'korvalent-frontend';

export const { useSpaces, useSpaceThreads, useThread, useThreadsByIds, useReplies, useReactions } = createContentReads(
  CONTENT_READ_CLIENT_OPTIONS.forum,
);
