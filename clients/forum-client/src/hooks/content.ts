// The forum's reads of spaces, threads, replies and reactions: the runtime's
// reading hooks with the forum's options.
import { createContentReads } from 'korvalent-frontend';

import { forumProfile } from '../profile';

export const { useSpaces, useSpaceThreads, useThread, useThreadsByIds, useReplies, useReactions } = createContentReads(
  forumProfile.contentReads!,
);
