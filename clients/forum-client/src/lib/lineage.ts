// Space lineage: communities that the node forms out of a space, the tree
// built from them, the threads that moved into them and the "community
// formed" notices. Every lineage method is optional on the node; a node
// without them leaves the forum with its flat space list and nothing else.
import type { CommunitySummary, ListNotificationsResult, SpaceChildInfo, SpaceTreeNode } from 'korvalent-frontend';

export { isMethodNotFoundError } from 'korvalent-frontend';
export type { CommunitySummary, SpaceChildInfo, SpaceLineageResult, SpaceTreeNode } from 'korvalent-frontend';

/** The part of a flat-list space that lineage reads. */
export interface LineageSpace {
  id: string;
  name: string;
  postCount?: number;
  communities?: CommunitySummary[];
}

export interface LineageTreeNodeVM {
  spaceId: string;
  name: string;
  communityId: string | null;
  parentSpaceId: string | null;
  formedAt: number | null;
  foundingMemberCount: number | null;
  postCount?: number;
  children: LineageTreeNodeVM[];
}

export interface RecentCommunity extends CommunitySummary {
  parentName?: string;
}

export interface MovedThreadPointer {
  communityId: string;
  parentSpaceId: string;
  communityName?: string;
}

export interface CommunityFormedNotice {
  id: string;
  message: string;
  createdAtMs: number;
  read: boolean;
  parentSpaceId: string;
  communityId: string;
  communitySpaceId?: string;
  autoName?: string;
  foundingMemberCount?: number;
}

export interface LineageView {
  roots: LineageTreeNodeVM[];
  lineageAvailable: boolean;
  recentlyFormed: RecentCommunity[];
}

export function communityPath(parentSpaceId: string, communityId: string): string {
  return `/spaces/${parentSpaceId}/community/${communityId}`;
}

function convertTreeNode(
  node: SpaceTreeNode,
  parentSpaceId: string | null,
  postCounts: ReadonlyMap<string, number | undefined>,
): LineageTreeNodeVM {
  const communityId = node.community_id ?? null;
  const vm: LineageTreeNodeVM = {
    spaceId: node.space_id,
    name: node.name,
    communityId,
    parentSpaceId,
    formedAt: node.formed_at ?? null,
    foundingMemberCount: node.founding_member_count ?? null,
    children: (node.children ?? []).map((child) => convertTreeNode(child, node.space_id, postCounts)),
  };
  const postCount = postCounts.get(node.space_id);
  if (communityId === null && postCount !== undefined) vm.postCount = postCount;
  return vm;
}

function anyCommunity(nodes: readonly LineageTreeNodeVM[]): boolean {
  return nodes.some((node) => node.communityId !== null || anyCommunity(node.children));
}

/** The lineage tree and the recently formed communities from the flat list and the node's tree. */
export function buildLineageView(spaces: readonly LineageSpace[], treeRoots: readonly SpaceTreeNode[]): LineageView {
  const postCounts = new Map(spaces.map((space) => [space.id, space.postCount] as const));
  let roots: LineageTreeNodeVM[];
  if (treeRoots.length > 0) {
    // The flat list already dropped app and other non-social spaces; the tree must not bring them back.
    roots = treeRoots
      .filter((root) => postCounts.has(root.space_id))
      .map((root) => convertTreeNode(root, null, postCounts));
  } else {
    roots = spaces.map((space) => {
      const root: LineageTreeNodeVM = {
        spaceId: space.id,
        name: space.name,
        communityId: null,
        parentSpaceId: null,
        formedAt: null,
        foundingMemberCount: null,
        children: (space.communities ?? []).map((community) => ({
          spaceId: community.spaceId,
          name: community.fullName || community.name,
          communityId: community.communityId,
          parentSpaceId: space.id,
          formedAt: community.formedAt,
          foundingMemberCount: community.foundingMemberCount,
          children: [],
        })),
      };
      if (space.postCount !== undefined) root.postCount = space.postCount;
      return root;
    });
  }
  roots.sort((a, b) => a.name.localeCompare(b.name));

  const recentlyFormed: RecentCommunity[] = [];
  const listed = new Set<string>();
  for (const space of spaces) {
    for (const community of space.communities ?? []) {
      recentlyFormed.push({ ...community, parentName: space.name });
      listed.add(community.communityId);
    }
  }
  const visit = (node: SpaceTreeNode, parent: SpaceTreeNode | null): void => {
    if (node.community_id && parent && !listed.has(node.community_id)) {
      listed.add(node.community_id);
      recentlyFormed.push({
        communityId: node.community_id,
        spaceId: node.space_id,
        parentSpaceId: parent.space_id,
        name: node.name,
        fullName: node.name,
        formedAt: node.formed_at ?? 0,
        formationHeight: 0,
        foundingMemberCount: node.founding_member_count ?? 0,
        parentName: parent.name,
      });
    }
    for (const child of node.children ?? []) visit(child, node);
  };
  for (const root of treeRoots) visit(root, null);
  recentlyFormed.sort((a, b) => (b.formedAt || 0) - (a.formedAt || 0));

  return { roots, lineageAvailable: anyCommunity(roots), recentlyFormed };
}

/** A space's communities from the flat list, in the node's child shape (no moved threads). */
export function communitiesAsChildren(space: LineageSpace | undefined): SpaceChildInfo[] {
  return (space?.communities ?? []).map((community) => ({
    community_id: community.communityId,
    space_id: community.spaceId,
    parent_space_id: space?.id,
    name: community.name,
    full_name: community.fullName,
    formed_at: community.formedAt,
    formation_height: community.formationHeight,
    founding_member_count: community.foundingMemberCount,
  }));
}

const CONTENT_ID_PREFIX = 'sha256:';

/** Moved-thread pointers, found under a thread id with or without its "sha256:" prefix. */
export function movedThreadPointers(
  parentSpaceId: string,
  children: readonly SpaceChildInfo[],
): Map<string, MovedThreadPointer> {
  const pointers = new Map<string, MovedThreadPointer>();
  for (const child of children) {
    const pointer: MovedThreadPointer = { communityId: child.community_id, parentSpaceId };
    const communityName = child.full_name || child.name;
    if (communityName) pointer.communityName = communityName;
    for (const threadId of child.moved_threads ?? []) {
      pointers.set(threadId, pointer);
      if (threadId.startsWith(CONTENT_ID_PREFIX)) pointers.set(threadId.slice(CONTENT_ID_PREFIX.length), pointer);
    }
  }
  return pointers;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The unread "community formed" notices that name their community and its parent. */
export function communityFormedNotices(result: ListNotificationsResult | null | undefined): CommunityFormedNotice[] {
  const notices: CommunityFormedNotice[] = [];
  for (const info of result?.notifications ?? []) {
    if (info.notification_type !== 'community_formed' || info.read === true) continue;
    const context = info.context ?? {};
    const id = text(info.id);
    const communityId = text(context.community_id);
    const parentSpaceId = text(context.parent_space_id);
    if (!id || !communityId || !parentSpaceId) continue;
    const notice: CommunityFormedNotice = {
      id,
      message: info.message ?? '',
      createdAtMs: info.created_at_ms ?? 0,
      read: false,
      parentSpaceId,
      communityId,
    };
    const communitySpaceId = text(context.community_space_id);
    if (communitySpaceId) notice.communitySpaceId = communitySpaceId;
    const autoName = text(context.auto_name);
    if (autoName) notice.autoName = autoName;
    if (typeof context.founding_member_count === 'number') notice.foundingMemberCount = context.founding_member_count;
    notices.push(notice);
  }
  return notices;
}

export const DISMISSED_NOTICES_KEY = 'korvalent-community-notifications-dismissed';

export function loadDismissedNotices(): Set<string> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(DISMISSED_NOTICES_KEY) ?? '[]');
    return new Set(Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : []);
  } catch {
    return new Set();
  }
}

export function storeDismissedNotices(ids: ReadonlySet<string>): void {
  try {
    localStorage.setItem(DISMISSED_NOTICES_KEY, JSON.stringify([...ids]));
  } catch {
    // A full or blocked store only costs the dismissal across reloads.
  }
}
