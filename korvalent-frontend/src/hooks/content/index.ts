// The reading hooks of spaces, threads, replies and reactions, bound to one
// client's options: `createContentReads(profile.contentReads)`.
import type { ContentReadOptions } from '../../content/options';
import { createLogger } from '../../shared/logger';
import { useReactionsWith, type ReactionsState } from './useReactions';
export { useReactionsWith as useReactionCounts, type ReactionReadOptions } from './useReactions';
import { useRepliesWith, type RepliesState } from './useReplies';
import { useSpacesWith, type SpacesState } from './useSpaces';
import { useSpaceThreadsWith, type SpaceThreadsState } from './useSpaceThreads';
import { useThreadWith, type ThreadState } from './useThread';
import { useThreadsByIdsWith } from './useThreadsByIds';
import type { Thread } from '../../content/records';

export type { ReactionsState, RepliesState, SpacesState, SpaceThreadsState, ThreadState };
export { invalidateSpaceLists } from './useSpaces';
export type { ThreadPage } from './useSpaceThreads';
export { NOT_AVAILABLE, NOT_ON_NETWORK } from './useThread';
// The frame of a client's own reads (the wiki's pages and lists).
export { useNodeRead, type CachedOnMount, type NodeRead, type NodeReadPlan } from './nodeRead';

export interface ContentReads {
  useSpaces(): SpacesState;
  useSpaceThreads(spaceId: string | null | undefined, page?: { offset?: number; limit?: number }): SpaceThreadsState;
  useThread(contentId: string | null | undefined): ThreadState;
  useThreadsByIds(ids: readonly string[]): { threads: Thread[]; loading: boolean };
  useReplies(threadId: string | null | undefined): RepliesState;
  useReactions(contentId: string | null | undefined, ownKey?: string | null): ReactionsState;
}

export function createContentReads(options: Readonly<ContentReadOptions>): ContentReads {
  const logger = createLogger(options.logName);
  return {
    useSpaces: () => useSpacesWith(options, logger),
    useSpaceThreads: (spaceId, page) => useSpaceThreadsWith(options, logger, spaceId, page),
    useThread: (contentId) => useThreadWith(options, logger, contentId),
    useThreadsByIds: (ids) => useThreadsByIdsWith(options, ids),
    useReplies: (threadId) => useRepliesWith(options, logger, threadId),
    useReactions: (contentId, ownKey) => useReactionsWith(options, contentId, ownKey ?? null, logger),
  };
}
