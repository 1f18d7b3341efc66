// The chat's direct messages: the local registry of conversations, its sync
// with the node's lists, and starting, accepting and declining a
// conversation: through the node's managed methods in node mode; in browser
// mode through the key-sharing forms, a fresh space key sealed for the
// other party in the request and sealed back in the acceptance, kept in the
// chat's key store. Every outcome is the node's answer: a refusal is
// reported as one and records nothing.
import {
  acceptDm,
  declineDm,
  dmTargetKey,
  getDMSpaceId,
  requestDm,
  dmView,
  errorMessage,
  markDmRead,
  mergeDmConversations,
  nodeKeys,
  readDmRegistry,
  removeDmEntry,
  sameDmKey,
  upsertDm,
  useSignerIdentity,
  useNodeQueryClient,
  usePrivateSpaceIdentity,
  useRpc,
  useSpaceKeyStore,
  writeDmRegistry,
  type DmEntry,
  type DmIdentity,
  type DmView,
  type NodeCaller,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useState } from 'react';

import { logger } from '../lib/logger';

export const DM_REGISTRY_KEY = 'korvalent-chat-dms';
export const DM_SYNC_MS = 5_000;
const CHANGED_EVENT = 'korvalent-chat-dms-changed';

export const DM_START_FAILED = 'Failed — check the address/key';
export const DM_ACCEPT_FAILED = 'Could not accept the request';

export type DmOutcome = { ok: true; spaceId: string } | { ok: false; error: string };

export interface DmValue extends DmView {
  sendRequest(target: string): Promise<DmOutcome>;
  acceptRequest(spaceId: string, otherPk: string): Promise<DmOutcome>;
  declineRequest(spaceId: string, otherPk: string): Promise<boolean>;
  markRead(spaceId: string): void;
  removeDm(otherPk: string): void;
  /** Reads the node's list now (node mode); resolves once merged. */
  syncNow(): Promise<void>;
}

function store(change: (entries: DmEntry[]) => DmEntry[]): void {
  writeDmRegistry(DM_REGISTRY_KEY, change(readDmRegistry(DM_REGISTRY_KEY)));
  window.dispatchEvent(new Event(CHANGED_EVENT));
}

const spaceIdOf = (result: unknown): string => {
  const id = (result as { space_id?: unknown } | null)?.space_id;
  return typeof id === 'string' ? id : '';
};

/** One identity's sync of the registry with the node's conversation list, however many views keep it. */
export const dmSyncKey = (ownKey: string, mode: string) => [...nodeKeys.all, 'chat', 'dm_conversations', ownKey, mode] as const;

/** Merges the node's conversations (and, for a browser identity, the requests waiting for it) into the registry; the node's list is the answer. */
async function syncDmRegistry(rpc: NodeCaller, ownKey: string, mode: string) {
  // A browser identity's requests to it wait as key-sharing requests.
  if (mode === 'browser') await syncPendingRequests(rpc, ownKey);
  const result = await rpc.call('list_dm_conversations', { user: ownKey });
  // Merged into what is stored now, not into this view's copy: another view may have written since.
  const merged = mergeDmConversations(readDmRegistry(DM_REGISTRY_KEY), result?.conversations ?? []);
  if (merged.changed) store(() => merged.entries);
  return result?.conversations ?? [];
}

/** `sync`: whether this view keeps the registry in step with the node while it shows. */
export function useDm({ sync = true }: { sync?: boolean } = {}): DmValue {
  const { rpc, connected } = useRpc();
  const { mode, identity, sign } = useSignerIdentity();
  const actor = usePrivateSpaceIdentity().actor;
  const keyStore = useSpaceKeyStore();
  const seed = mode === 'browser' ? (actor?.seed ?? null) : null;
  const [entries, setEntries] = useState<DmEntry[]>(() => readDmRegistry(DM_REGISTRY_KEY));
  const ownKey = identity?.publicKey ?? null;
  const usable = rpc !== null && connected && ownKey !== null;

  useEffect(() => {
    const reload = () => setEntries(readDmRegistry(DM_REGISTRY_KEY));
    window.addEventListener(CHANGED_EVENT, reload);
    window.addEventListener('storage', reload);
    return () => {
      window.removeEventListener(CHANGED_EVENT, reload);
      window.removeEventListener('storage', reload);
    };
  }, []);

  // One sync at a time for the identity: a view that asks while one is out joins it.
  const client = useNodeQueryClient();
  const syncNow = useCallback(async () => {
    if (!usable) return;
    try {
      await client.fetchQuery({ queryKey: dmSyncKey(ownKey!, mode), queryFn: () => syncDmRegistry(rpc!, ownKey!, mode), staleTime: 0, gcTime: 0 });
    } catch (caught) {
      logger.warn('[DM] Sync failed:', errorMessage(caught, 'error'));
    }
  }, [usable, client, mode, rpc, ownKey]);

  useEffect(() => {
    if (!sync || !usable) return;
    void syncNow();
    const timer = setInterval(() => void syncNow(), DM_SYNC_MS);
    return () => clearInterval(timer);
  }, [sync, usable, syncNow]);

  const dmIdentity = useMemo<DmIdentity | null>(() => (ownKey && seed && actor ? { publicKey: ownKey, seed, sign: actor.sign } : null), [ownKey, seed, actor]);

  const signer = useMemo(() => (ownKey ? { publicKey: ownKey, sign } : null), [ownKey, sign]);

  const sendRequest = useCallback(
    async (typed: string): Promise<DmOutcome> => {
      const target = typed.trim();
      if (!usable || !signer) return { ok: false, error: DM_START_FAILED };
      try {
        if (mode === 'node') {
          const result = await rpc!.call('request_dm_managed', { recipient: target });
          const spaceId = spaceIdOf(result);
          if (!spaceId) return { ok: false, error: DM_START_FAILED };
          const recipient = result?.recipient;
          const otherPk = typeof recipient === 'string' && recipient ? recipient : (dmTargetKey(target) ?? target);
          store((list) => upsertDm(list, { otherPk, spaceId, status: 'pending_sent', createdAt: Date.now(), unreadCount: 0 }));
          return { ok: true, spaceId };
        }
        if (!dmIdentity) return { ok: false, error: DM_START_FAILED };
        const recipient = dmTargetKey(target);
        if (!recipient) return { ok: false, error: DM_START_FAILED };
        // The key is sealed for the recipient in the request and kept here from then on.
        const sent = await requestDm(rpc!, dmIdentity, recipient);
        await keyStore.store(sent.spaceId, sent.spaceKey, sent.inviter, 0, sent.name);
        store((list) => upsertDm(list, { otherPk: recipient, spaceId: sent.spaceId, status: 'pending_sent', createdAt: Date.now(), unreadCount: 0 }));
        return { ok: true, spaceId: sent.spaceId };
      } catch (caught) {
        return { ok: false, error: errorMessage(caught, DM_START_FAILED) };
      }
    },
    [usable, signer, mode, rpc, dmIdentity, keyStore],
  );

  const acceptRequest = useCallback(
    async (spaceId: string, otherPk: string): Promise<DmOutcome> => {
      if (!usable || !signer) return { ok: false, error: DM_ACCEPT_FAILED };
      try {
        let id: string;
        if (mode === 'node') {
          id = spaceIdOf(await rpc!.call('accept_dm_managed', { requester: otherPk }));
        } else {
          if (!dmIdentity) return { ok: false, error: DM_ACCEPT_FAILED };
          const pending = await rpc!.call('get_pending_dm_requests', { user_id: ownKey! });
          const request = (pending?.requests ?? []).find((r) => sameDmKey(r.requester, otherPk));
          if (!request) return { ok: false, error: DM_ACCEPT_FAILED };
          // The request's key, opened and sealed back for the requester.
          const joined = await acceptDm(rpc!, dmIdentity, { requester: request.requester, keyShare: request.key_share });
          await keyStore.store(joined.spaceId, joined.spaceKey, joined.inviter, 0, joined.name);
          id = joined.spaceId || spaceId;
        }
        if (!id) return { ok: false, error: DM_ACCEPT_FAILED };
        const now = Date.now();
        store((list) => upsertDm(list, { otherPk, spaceId: id, status: 'active', createdAt: now, lastActivity: now, unreadCount: 0 }));
        return { ok: true, spaceId: id };
      } catch (caught) {
        return { ok: false, error: errorMessage(caught, DM_ACCEPT_FAILED) };
      }
    },
    [usable, signer, mode, rpc, dmIdentity, ownKey, keyStore],
  );

  const declineRequest = useCallback(
    async (_spaceId: string, otherPk: string): Promise<boolean> => {
      if (!usable || !signer) return false;
      try {
        if (mode === 'node') await rpc!.call('decline_dm_managed', { requester: otherPk });
        else if (dmIdentity) await declineDm(rpc!, dmIdentity, otherPk);
      } catch (caught) {
        // A decline the node did not take still removes the request here.
        logger.warn('[DM] Decline failed:', errorMessage(caught, 'error'));
      }
      store((list) => removeDmEntry(list, otherPk));
      return true;
    },
    [usable, signer, mode, rpc, dmIdentity],
  );

  const markRead = useCallback((spaceId: string) => store((list) => markDmRead(list, spaceId)), []);
  const removeDm = useCallback((otherPk: string) => store((list) => removeDmEntry(list, otherPk)), []);

  const view = useMemo(() => dmView(entries), [entries]);
  return { ...view, sendRequest, acceptRequest, declineRequest, markRead, removeDm, syncNow };
}

/** Lists a browser identity's waiting requests as received ones, each under the space id both keys name. */
async function syncPendingRequests(rpc: NodeCaller, ownKey: string): Promise<void> {
  const result = await rpc.call('get_pending_dm_requests', { user_id: ownKey });
  const waiting = (result?.requests ?? []).filter((r) => !readDmRegistry(DM_REGISTRY_KEY).some((e) => sameDmKey(e.otherPk, r.requester)));
  if (waiting.length === 0) return;
  store((list) =>
    waiting.reduce(
      (acc, r) =>
        upsertDm(acc, {
          otherPk: r.requester.toLowerCase(),
          spaceId: getDMSpaceId(ownKey, r.requester),
          status: 'pending_received',
          createdAt: (r.created_at || Math.floor(Date.now() / 1000)) * 1000,
          unreadCount: 1,
        }),
      list,
    ),
  );
}

/** Whether `typed` names the user (key or address), compared in lower case. */
export function isSelf(typed: string, own: { publicKey: string; address: string } | null): boolean {
  if (!own) return false;
  const t = typed.trim();
  return sameDmKey(t, own.publicKey) || sameDmKey(t, own.address) || sameDmKey(dmTargetKey(t) ?? '', own.publicKey);
}
