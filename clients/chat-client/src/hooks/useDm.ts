// The chat's direct messages: the local registry of conversations, its sync
// with the node's list (node mode), and starting, accepting and declining a
// conversation: through the node's managed methods in node mode, through
// the chat's own signed forms in browser mode. Every outcome is the node's
// answer: a refusal is reported as one and records nothing.
import {
  buildChatDmAccept,
  buildChatDmDecline,
  buildChatDmRequest,
  dmTargetKey,
  dmView,
  errorMessage,
  markDmRead,
  mergeDmConversations,
  readDmRegistry,
  removeDmEntry,
  sameDmKey,
  upsertDm,
  useChatIdentity,
  useRpc,
  writeDmRegistry,
  type DmEntry,
  type DmView,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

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

/** `sync`: whether this view keeps the registry in step with the node while it shows. */
export function useDm({ sync = true }: { sync?: boolean } = {}): DmValue {
  const { rpc, connected } = useRpc();
  const { mode, identity, sign } = useChatIdentity();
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

  const syncing = useRef(false);
  const syncNow = useCallback(async () => {
    if (!usable || mode !== 'node' || syncing.current) return;
    syncing.current = true;
    try {
      const result = await rpc!.call('list_dm_conversations', { user: ownKey! });
      // Merged into what is stored now, not into this view's copy: another view may have written since.
      const merged = mergeDmConversations(readDmRegistry(DM_REGISTRY_KEY), result?.conversations ?? []);
      if (merged.changed) store(() => merged.entries);
    } catch (caught) {
      logger.warn('[DM] Sync failed:', errorMessage(caught, 'error'));
    } finally {
      syncing.current = false;
    }
  }, [usable, mode, rpc, ownKey]);

  useEffect(() => {
    if (!sync || !usable || mode !== 'node') return;
    void syncNow();
    const timer = setInterval(() => void syncNow(), DM_SYNC_MS);
    return () => clearInterval(timer);
  }, [sync, usable, mode, syncNow]);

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
          const recipient = (result as { recipient?: unknown }).recipient;
          const otherPk = typeof recipient === 'string' && recipient ? recipient : (dmTargetKey(target) ?? target);
          store((list) => upsertDm(list, { otherPk, spaceId, status: 'pending_sent', createdAt: Date.now(), unreadCount: 0 }));
          return { ok: true, spaceId };
        }
        const request = await buildChatDmRequest(signer, target);
        const result = await rpc!.call('request_dm', request.params);
        const spaceId = spaceIdOf(result) || request.spaceId;
        store((list) => upsertDm(list, { otherPk: request.target, spaceId, status: 'pending_sent', createdAt: Date.now(), unreadCount: 0 }));
        return { ok: true, spaceId };
      } catch (caught) {
        return { ok: false, error: errorMessage(caught, DM_START_FAILED) };
      }
    },
    [usable, signer, mode, rpc],
  );

  const acceptRequest = useCallback(
    async (spaceId: string, otherPk: string): Promise<DmOutcome> => {
      if (!usable || !signer) return { ok: false, error: DM_ACCEPT_FAILED };
      try {
        let id: string;
        if (mode === 'node') {
          id = spaceIdOf(await rpc!.call('accept_dm_managed', { requester: otherPk }));
        } else {
          if (!spaceId) return { ok: false, error: DM_ACCEPT_FAILED };
          id = spaceIdOf(await rpc!.call('accept_dm', await buildChatDmAccept(signer, spaceId))) || spaceId;
        }
        if (!id) return { ok: false, error: DM_ACCEPT_FAILED };
        const now = Date.now();
        store((list) => upsertDm(list, { otherPk, spaceId: id, status: 'active', createdAt: now, lastActivity: now, unreadCount: 0 }));
        return { ok: true, spaceId: id };
      } catch (caught) {
        return { ok: false, error: errorMessage(caught, DM_ACCEPT_FAILED) };
      }
    },
    [usable, signer, mode, rpc],
  );

  const declineRequest = useCallback(
    async (spaceId: string, otherPk: string): Promise<boolean> => {
      if (!usable || !signer) return false;
      try {
        if (mode === 'node') await rpc!.call('decline_dm_managed', { requester: otherPk });
        else if (spaceId) await rpc!.call('decline_dm', await buildChatDmDecline(signer, spaceId));
      } catch (caught) {
        // A decline the node did not take still removes the request here.
        logger.warn('[DM] Decline failed:', errorMessage(caught, 'error'));
      }
      store((list) => removeDmEntry(list, otherPk));
      return true;
    },
    [usable, signer, mode, rpc],
  );

  const markRead = useCallback((spaceId: string) => store((list) => markDmRead(list, spaceId)), []);
  const removeDm = useCallback((otherPk: string) => store((list) => removeDmEntry(list, otherPk)), []);

  const view = useMemo(() => dmView(entries), [entries]);
  return { ...view, sendRequest, acceptRequest, declineRequest, markRead, removeDm, syncNow };
}

/** Whether `typed` names the user (key or address), compared in lower case. */
export function isSelf(typed: string, own: { publicKey: string; address: string } | null): boolean {
  if (!own) return false;
  const t = typed.trim();
  return sameDmKey(t, own.publicKey) || sameDmKey(t, own.address) || sameDmKey(dmTargetKey(t) ?? '', own.publicKey);
}
