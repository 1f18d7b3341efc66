import { act, cleanup, renderHook as renderBare, waitFor } from '@testing-library/react';
import { KorvalentRpc, type RpcContextValue } from 'korvalent-frontend';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { cookieCall, nodeActor, TestRpcProvider } from 'korvalent-frontend/testing';
import { DISMISSED_NOTICES_KEY, type LineageSpace } from '../lib/lineage';
import { standInFor } from '../testing/standIn';
import { useCommunityNotifications, useSpaceLineage, useSpaceLineageGraph } from './useLineage';

let context: RpcContextValue = { rpc: null, connected: false };

/** The hooks under the connection `context` holds when they render. */
function Connection({ children }: { children?: ReactNode }): ReactNode {
  return <TestRpcProvider value={context}>{children}</TestRpcProvider>;
}

function renderHook<R, P>(hook: (props: P) => R, options: { initialProps?: P } = {}) {
  return renderBare(hook, { ...options, wrapper: Connection });
}

type Script = Record<string, (params: Record<string, unknown>) => unknown>;

/** A transport that answers from a script; unscripted methods fail as a node without them would. */
function scripted(script: Script): { rpc: KorvalentRpc; calls: [string, Record<string, unknown>][] } {
  const calls: [string, Record<string, unknown>][] = [];
  const rpc = {
    call: async (method: string, params: Record<string, unknown> = {}) => {
      calls.push([method, params]);
      const answer = script[method];
      if (!answer) throw new Error('RPC Error -32601: Method not found');
      return answer(params);
    },
  } as unknown as KorvalentRpc;
  return { rpc, calls };
}

const HEX = (digit: string) => digit.repeat(64);
const flat = (spaces: LineageSpace[]) => ({ spaces, loading: false, error: null });
const SPACES: LineageSpace[] = [{ id: 'sp1parent', name: 'parent', postCount: 2 }];

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('against the stand-in node, which has no lineage methods', () => {
  const standIn = standInFor();

  it('hides every lineage feature and warns about nothing', async () => {
    const warn = vi.spyOn(console, 'warn');
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    context = { rpc: standIn.rpc(), connected: true, authReady: true };
    const spaces = flat(SPACES);
    const graph = renderHook(() => useSpaceLineageGraph(spaces));
    const lineage = renderHook(() => useSpaceLineage('sp1parent'));
    const notices = renderHook(() => useCommunityNotifications());
    await waitFor(() => expect(lineage.result.current.loading).toBe(false), { timeout: 20_000 });
    await waitFor(
      () => expect(info.mock.calls.flat().join(' ')).toContain('get_space_tree not available'),
      { timeout: 20_000 },
    );
    await waitFor(() => expect(info.mock.calls.flat().join(' ')).toContain('list_notifications not available'), {
      timeout: 20_000,
    });
    act(() => notices.result.current.dismiss('n1'));
    expect(graph.result.current.lineageAvailable).toBe(false);
    expect(graph.result.current.roots.map((root) => root.spaceId)).toEqual(['sp1parent']);
    expect(lineage.result.current.lineageAvailable).toBe(false);
    expect(lineage.result.current.movedThreads.size).toBe(0);
    expect(notices.result.current.notifications).toEqual([]);
    // The unanswered mark_notification_read must stay quiet too.
    await new Promise<void>((resolve) => context.rpc!.call('get_info').then(() => resolve(), () => resolve()));
    expect(warn.mock.calls.flat().join(' ')).not.toContain('[Lineage]');
  }, 60_000);
});

describe('against the stand-in node serving a community', () => {
  const standIn = standInFor({
    fixture: {
      spaces: [{ name: 'General' }],
      posts: [{ ref: 'hello', space: 'General', author: 'node', title: 'Hi', body: 'Hello there' }],
      communities: [
        { id: HEX('c'), space: 'General', name: 'Rustaceans', threads: ['hello'], formed_at: 1700000500, formation_height: 12, founding_member_count: 4 },
      ],
    },
  });

  it('reads the tree and the notices only once the signer is in place, and then reads them', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    const node = await nodeActor(standIn.qn);
    // The forum's transport before its signer is registered: nothing signs its requests yet.
    const rpc = new KorvalentRpc({ endpoint: standIn.qn.endpoint }, { remoteSigning: true });
    const sent: [string, boolean][] = [];
    const call = rpc.call.bind(rpc);
    rpc.call = ((method: Parameters<typeof call>[0], ...rest: unknown[]) => {
      sent.push([method, context.authReady === true]);
      return (call as (...args: unknown[]) => Promise<unknown>)(method, ...rest);
    }) as typeof rpc.call;
    context = { rpc, connected: true, authReady: false };
    const spaces = flat([{ id: 'sp1general', name: 'General', postCount: 1 }]);
    const view = renderHook(() => ({ graph: useSpaceLineageGraph(spaces), notices: useCommunityNotifications() }));
    // The connection becomes ready: the node identity signs from now on.
    rpc.setRemoteSigner(node.publicKey, async (messageHex) => {
      const { signature } = await cookieCall<{ signature: string }>(standIn.qn, 'sign_message', { message: messageHex });
      return signature;
    });
    context = { ...context, authReady: true };
    view.rerender();
    await waitFor(() => expect(view.result.current.notices.notifications.map((notice) => notice.communityId)).toEqual([HEX('c')]), {
      timeout: 20_000,
    });
    expect(view.result.current.notices.notifications[0]!.message).toContain('Rustaceans');
    await waitFor(() => expect(sent.map(([method]) => method)).toContain('get_space_tree'), { timeout: 20_000 });
    expect(sent.filter(([, ready]) => !ready)).toEqual([]);
  }, 60_000);
});

describe('with a node that has the lineage methods', () => {
  it('reads the tree once and rebuilds the graph from it', async () => {
    const { rpc, calls } = scripted({
      get_space_tree: () => ({
        roots: [
          { space_id: 'sp1app', name: 'app', community_id: null, formed_at: null, founding_member_count: null, children: [] },
          {
            space_id: 'sp1parent',
            name: 'parent',
            community_id: null,
            formed_at: null,
            founding_member_count: null,
            children: [
              { space_id: 'sp1c', name: 'parent/community-c', community_id: HEX('c'), formed_at: 9, founding_member_count: 3 },
            ],
          },
        ],
      }),
    });
    context = { rpc, connected: true, authReady: true };
    const spaces = flat(SPACES);
    const { result } = renderHook(() => useSpaceLineageGraph(spaces));
    await waitFor(() => expect(result.current.lineageAvailable).toBe(true));
    expect(result.current.roots.map((root) => root.spaceId)).toEqual(['sp1parent']);
    expect(result.current.recentlyFormed.map((entry) => [entry.communityId, entry.parentName])).toEqual([
      [HEX('c'), 'parent'],
    ]);
    expect(result.current.byId.get('sp1parent')).toBe(SPACES[0]);
    expect(calls).toEqual([['get_space_tree', {}]]);
  });

  it('gives moved-thread pointers for the queried space and drops an answer for an earlier id', async () => {
    const answers: Record<string, (value: unknown) => void> = {};
    const { rpc } = scripted({
      get_space_lineage: (params) => new Promise((resolve) => (answers[params.space_id as string] = resolve)),
    });
    context = { rpc, connected: true, authReady: true };
    const { result, rerender } = renderHook(({ id }) => useSpaceLineage(id), { initialProps: { id: 'sp1old' } });
    await waitFor(() => expect(answers.sp1old).toBeDefined());
    rerender({ id: 'sp1parent' });
    await waitFor(() => expect(answers.sp1parent).toBeDefined());
    const child = (id: string) => ({
      community_id: HEX(id),
      space_id: `sp1${id}`,
      name: id,
      full_name: `parent/community-${id}`,
      formed_at: 1,
      formation_height: 1,
      founding_member_count: 3,
      moved_threads: [`sha256:${HEX('9')}`],
    });
    await act(async () => {
      answers.sp1parent!({ space_id: 'sp1parent', name: 'parent', parent: null, community: null, children: [child('a')] });
      answers.sp1old!({ space_id: 'sp1old', name: 'old', parent: null, community: null, children: [child('b')] });
    });
    expect(result.current.loading).toBe(false);
    expect(result.current.isCommunity).toBe(false);
    expect(result.current.lineageAvailable).toBe(true);
    expect(result.current.movedThreads.get(HEX('9'))).toEqual({
      communityId: HEX('a'),
      parentSpaceId: 'sp1parent',
      communityName: 'parent/community-a',
    });
  });

  it('reads a community with its parent, and falls back to the flat list on failure', async () => {
    const community = {
      community_id: HEX('a'),
      space_id: 'sp1a',
      name: 'a',
      full_name: 'parent/community-a',
      formed_at: 1,
      formation_height: 1,
      founding_member_count: 3,
    };
    context = {
      rpc: scripted({
        get_space_lineage: () => ({ space_id: 'sp1a', name: 'a', parent: { space_id: 'sp1parent', name: 'parent' }, community }),
      }).rpc,
      connected: true,
      authReady: true,
    };
    const asCommunity = renderHook(() => useSpaceLineage('sp1a'));
    await waitFor(() => expect(asCommunity.result.current.isCommunity).toBe(true));
    expect(asCommunity.result.current.parent).toEqual({ id: 'sp1parent', name: 'parent' });
    expect(asCommunity.result.current.children).toEqual([]);

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    context = {
      rpc: scripted({
        get_space_lineage: () => {
          throw new Error('RPC Error -32603: Internal error');
        },
      }).rpc,
      connected: true,
      authReady: true,
    };
    const flatSpace: LineageSpace = {
      id: 'sp1parent',
      name: 'parent',
      communities: [{ communityId: HEX('a'), spaceId: 'sp1a', name: 'a', fullName: 'parent/community-a', formedAt: 1, formationHeight: 1, foundingMemberCount: 3 }],
    };
    const fallback = renderHook(() => useSpaceLineage('sp1parent', flatSpace));
    await waitFor(() => expect(fallback.result.current.loading).toBe(false));
    expect(fallback.result.current.children.map((entry) => entry.community_id)).toEqual([HEX('a')]);
    expect(fallback.result.current.lineageAvailable).toBe(true);
    expect(warn.mock.calls.flat().join(' ')).toContain('continuity pointers hidden');
  });

  it('keeps a dismissal across a reload even when marking it read fails', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const notification = (id: string) => ({
      id,
      notification_type: 'community_formed',
      context: { parent_space_id: 'sp1parent', community_id: HEX('a') },
    });
    const { rpc, calls } = scripted({
      list_notifications: () => ({ notifications: [notification('n1'), notification('n2')], unread_count: 2 }),
      mark_notification_read: () => {
        throw new Error('RPC Error -32603: Internal error');
      },
    });
    context = { rpc, connected: true, authReady: true };
    const first = renderHook(() => useCommunityNotifications());
    await waitFor(() => expect(first.result.current.notifications.map((notice) => notice.id)).toEqual(['n1', 'n2']));
    act(() => first.result.current.dismiss('n1'));
    expect(first.result.current.notifications.map((notice) => notice.id)).toEqual(['n2']);
    expect(JSON.parse(localStorage.getItem(DISMISSED_NOTICES_KEY)!)).toEqual(['n1']);
    first.unmount();

    const reloaded = renderHook(() => useCommunityNotifications());
    await waitFor(() => expect(reloaded.result.current.notifications.map((notice) => notice.id)).toEqual(['n2']));
    expect(calls).toContainEqual(['list_notifications', { limit: 50, unread_only: false }]);
    expect(calls).toContainEqual(['mark_notification_read', { notification_id: 'n1' }]);
  });
});
