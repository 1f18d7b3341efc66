// The node calls of the direct-message inbox: the pending requests to this
// identity, and the request, acceptance and decline of one. Each hook keeps
// its own busy flag and error; the texts they sign are built by the runtime.
import { errorMessage, failedLast, nodeKeys, useNodeQuery, useRpc, type DmRequestParams, type NodeCaller, type NodeQueryOptions } from 'korvalent-frontend';
import { useCallback, useRef, useState } from 'react';

import { logger } from '../lib/logger';

export const NOT_CONNECTED = 'Not connected';

export interface PendingDMRequest {
  requestHash: string;
  requester: string;
  keyShare: string;
  createdAt: number;
}

export interface PendingDMRequestsValue {
  requests: PendingDMRequest[];
  loading: boolean;
  error: string | null;
  refetch(): Promise<void>;
}

/** The requests waiting for this identity, read anew by every inbox that mounts (and left when none shows them). */
const pendingRequestsQuery = (rpc: NodeCaller | null, userKey: string): NodeQueryOptions<PendingDMRequest[]> => ({
  queryKey: [...nodeKeys.all, 'pending_dm_requests', userKey],
  queryFn: async () => {
    try {
      const result = await rpc!.call('get_pending_dm_requests', { user_id: userKey });
      return (result?.requests ?? []).map((r) => ({
        requestHash: r.request_hash,
        requester: r.requester,
        keyShare: r.key_share,
        createdAt: r.created_at,
      }));
    } catch (caught) {
      logger.error('[PendingDMRequests] Failed:', errorMessage(caught, ''));
      throw caught;
    }
  },
  enabled: rpc !== null && userKey !== '',
  staleTime: 0,
  gcTime: 0,
});

const NO_REQUESTS: PendingDMRequest[] = [];

export function usePendingDMRequests(userKey: string | null | undefined): PendingDMRequestsValue {
  const { rpc, connected } = useRpc();
  const ready = Boolean(rpc && connected && userKey);
  const read = useNodeQuery(pendingRequestsQuery(ready ? rpc : null, userKey ?? ''));
  // A refetch without a connection says so, until a later read answers.
  const [notice, setNotice] = useState<{ text: string; at: number } | null>(null);

  const { refetch: readAgain } = read;
  const refetch = useCallback(async () => {
    if (!rpc || !connected) {
      setNotice({ text: NOT_CONNECTED, at: Date.now() });
      return;
    }
    if (!userKey) return;
    await readAgain();
  }, [rpc, connected, userKey, readAgain]);

  const failedAt = failedLast(read) ? read.errorUpdatedAt : 0;
  const noticeAt = notice?.at ?? 0;
  let error: string | null = null;
  if (notice && noticeAt > read.dataUpdatedAt && noticeAt >= failedAt) error = notice.text;
  else if (failedAt) error = errorMessage(read.error, 'Failed to get pending DM requests');
  return { requests: ready ? (read.data ?? NO_REQUESTS) : NO_REQUESTS, loading: read.isFetching, error, refetch };
}

interface CallState {
  busy: boolean;
  error: string | null;
}

/** One node call with its busy flag and error: the result, or `failed` after a logged failure. */
function useNodeCall<A, R>(tag: string, fallback: string, failed: R, send: (call: NodeSend, args: A) => Promise<R>) {
  const { rpc, connected } = useRpc();
  const [state, setState] = useState<CallState>({ busy: false, error: null });
  const sendRef = useRef(send);
  sendRef.current = send;
  const run = useCallback(
    async (args: A): Promise<R> => {
      if (!rpc || !connected) {
        setState({ busy: false, error: NOT_CONNECTED });
        return failed;
      }
      setState({ busy: true, error: null });
      try {
        const result = await sendRef.current((method, params) => rpc.call(method as never, params as never), args);
        setState({ busy: false, error: null });
        return result;
      } catch (caught) {
        logger.error(`[${tag}] Failed:`, errorMessage(caught, ''));
        setState({ busy: false, error: errorMessage(caught, fallback) });
        return failed;
      }
    },
    [rpc, connected, tag, fallback, failed],
  );
  return { run, ...state };
}

type NodeSend = (method: string, params: Record<string, unknown>) => Promise<unknown>;

function textField(result: unknown, name: string): string | null {
  const value = result !== null && typeof result === 'object' ? (result as Record<string, unknown>)[name] : undefined;
  return typeof value === 'string' && value !== '' ? value : null;
}

export interface AcceptDMArgs {
  requester: string;
  acceptor: string;
  keyShare: string;
  signature: string;
  timestamp: number;
}

export function useAcceptDM() {
  const { run, busy, error } = useNodeCall<AcceptDMArgs, string | null>(
    'AcceptDM',
    'Failed to accept DM request',
    null,
    async (send, a) =>
      textField(
        await send('accept_dm', {
          requester: a.requester,
          acceptor: a.acceptor,
          key_share: a.keyShare,
          signature: a.signature,
          timestamp: a.timestamp,
        }),
        'space_id',
      ),
  );
  return { accept: run, busy, error };
}

export interface DeclineDMArgs {
  requester: string;
  decliner: string;
  signature: string;
  timestamp: number;
}

export function useDeclineDM() {
  const { run, busy, error } = useNodeCall<DeclineDMArgs, boolean>(
    'DeclineDM',
    'Failed to decline DM request',
    false,
    async (send, a) => {
      const result = await send('decline_dm', { ...a });
      return (result as { success?: unknown } | null)?.success === true;
    },
  );
  return { decline: run, busy, error };
}

export interface RequestDMArgs {
  requester: string;
  recipient: string;
  keyShare: string;
  powNonce: number;
  powDifficulty: number;
  powNonceSpace: string;
  powHash: string;
  signature: string;
  timestamp: number;
}

/** The call's arguments from the runtime's prepared request. */
export function requestArgs(p: DmRequestParams): RequestDMArgs {
  return {
    requester: p.requester,
    recipient: p.recipient,
    keyShare: p.key_share,
    powNonce: p.pow_nonce,
    powDifficulty: p.pow_difficulty,
    powNonceSpace: p.pow_nonce_space,
    powHash: p.pow_hash,
    signature: p.signature,
    timestamp: p.timestamp,
  };
}

export function useRequestDM() {
  const { run, busy, error } = useNodeCall<RequestDMArgs, string | null>(
    'RequestDM',
    'Failed to send DM request',
    null,
    async (send, a) =>
      textField(
        await send('request_dm', {
          requester: a.requester,
          recipient: a.recipient,
          key_share: a.keyShare,
          pow_nonce: a.powNonce,
          pow_difficulty: a.powDifficulty,
          pow_nonce_space: a.powNonceSpace,
          pow_hash: a.powHash,
          signature: a.signature,
          timestamp: a.timestamp,
        }),
        'request_hash',
      ),
  );
  return { request: run, busy, error };
}
