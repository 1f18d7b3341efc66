// One direct-message conversation: a single thread post in the DM space
// (the lowest content id, so both sides settle on the same one even when
// both made one), its replies as the messages, sealed and opened by the
// node, which holds the DM space's key. A browser identity holds no key for
// such a space, so there the page says so instead of promising encryption.
import {
  errorMessage,
  getDMSpaceId,
  isPrivateEncrypted,
  linkify,
  readHexBytes,
  sameDmKey,
  sameSpaceId,
  spaceIdKey,
  truncateAddress,
  useChatIdentity,
  usePostPow,
  usePostSubmit,
  usePrivateContent,
  useReplyPow,
  useReplySubmit,
  useRpc,
  useToast,
  useUserProfile,
  type ContentResult,
} from 'korvalent-frontend';
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router-dom';

import { useDm } from '../hooks/useDm';
import { logger } from '../lib/logger';
import '../private.css';

export const DM_REFRESH_MS = 4_000;
export const THREAD_MARKER = 'messages';
export const NO_THREAD = 'Could not open the conversation thread. Try again in a moment.';
export const NOT_ENCRYPTED = 'Could not encrypt your message. Nothing was sent.';
export const SEND_FAILED = 'Failed to send.';
export const SEND_THREW = 'Failed to send. Posting requires a sponsor — redeem an invite if you have none.';
export const NO_KEY_HERE =
  'This conversation\u2019s key is held by your node, and this page runs with a browser identity that holds none: messages cannot be encrypted or read here. Open it from the Korvalent desktop suite.';

export interface DmMessage {
  id: string;
  authorId: string;
  text: string;
  createdAt: number;
  mine: boolean;
  pending: boolean;
}

/** The conversation's thread among a space's items: the lowest content id of its top-level posts. */
export function pickThread(items: readonly Pick<ContentResult, 'content_id' | 'content_type' | 'parent_id'>[]): string | null {
  const tops = items.filter((i) => i.content_type === 'Post' || !i.parent_id).map((i) => i.content_id);
  tops.sort();
  return tops[0] ?? null;
}

export function DmConversation(): ReactNode {
  const { spaceId = '' } = useParams();
  const navigate = useNavigate();
  const { rpc, connected } = useRpc();
  const { mode, identity, publicKeyBytes, sign } = useChatIdentity();
  const toast = useToast();
  const { encryptForSpace, decryptForSpace } = usePrivateContent({ logger });
  const postPow = usePostPow({ logger });
  const replyPow = useReplyPow({ logger });
  const { submitPost } = usePostSubmit({ client: 'chat', logger });
  const { submitReply } = useReplySubmit({ client: 'chat', logger });
  // The hand-off from another app can land here before the registry knows
  // the conversation: the sync finds the other party meanwhile.
  const dm = useDm();
  const ownKeyHex = identity?.publicKey ?? null;
  // A request still waiting has no space id from the node: its id is the one both keys derive.
  const entry = useMemo(
    () =>
      dm.dms.find((e) =>
        e.spaceId
          ? sameSpaceId(e.spaceId, spaceId)
          : ownKeyHex !== null && /^[0-9a-f]{64}$/i.test(e.otherPk) && getDMSpaceId(ownKeyHex, e.otherPk) === spaceIdKey(spaceId),
      ) ?? null,
    [dm.dms, spaceId, ownKeyHex],
  );
  const otherKey = entry && /^[0-9a-f]{64}$/i.test(entry.otherPk) ? entry.otherPk.toLowerCase() : null;
  const { profile } = useUserProfile(otherKey, 'chat');
  const [address, setAddress] = useState<string | null>(null);
  const ownKey = identity?.publicKey ?? null;
  const canHoldKey = mode === 'node';
  const usable = rpc !== null && connected && ownKey !== null;

  useEffect(() => {
    setAddress(null);
    if (!rpc || !connected || !otherKey) return;
    let live = true;
    rpc
      .call('encode_address', { pubkey: otherKey })
      .then((r) => live && typeof r?.address === 'string' && setAddress(r.address))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [rpc, connected, otherKey]);

  const name = profile?.info?.displayName;
  const title = name ? `@ ${name}` : address ? `@ ${truncateAddress(address)}` : entry ? `@ ${truncateAddress(entry.otherPk)}` : 'Direct message';

  const [messages, setMessages] = useState<DmMessage[]>([]);
  const [pending, setPending] = useState<DmMessage[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const thread = useRef<string | null>(null);
  const creating = useRef<Promise<string | null> | null>(null);
  const plain = useRef(new Map<string, string>());

  useEffect(() => {
    thread.current = null;
    creating.current = null;
    plain.current = new Map();
    setMessages([]);
    setPending([]);
    setLoaded(false);
  }, [spaceId]);

  const createThread = useCallback(async (): Promise<string | null> => {
    if (!canHoldKey || !ownKey || !publicKeyBytes) return null;
    const sealed = await encryptForSpace(spaceId, THREAD_MARKER);
    if (!sealed) return null;
    await postPow.minePost(`\n\n${sealed}`, publicKeyBytes);
    const proof = postPow.getRpcParams();
    if (!proof) return null;
    const made = await submitPost(spaceId, '', sealed, ownKey, { sign }, proof);
    return made.success && made.contentId ? made.contentId : null;
  }, [canHoldKey, ownKey, publicKeyBytes, encryptForSpace, spaceId, postPow, submitPost, sign]);

  // Finds the thread, making it when there is none; one creation at a time.
  const findThread = useCallback(
    async (create: boolean): Promise<string | null> => {
      if (thread.current) return thread.current;
      if (!rpc) return null;
      const listed = await rpc.call('list_space_content', { space_id: spaceId, limit: 200, offset: 0, sort: 'recent' });
      const found = pickThread(listed?.items ?? []);
      if (found) return (thread.current = found);
      if (!create) return null;
      if (!creating.current) {
        creating.current = createThread()
          .catch((e: unknown) => {
            logger.warn('[DM] Thread creation failed:', errorMessage(e, 'error'));
            return null;
          })
          .finally(() => {
            creating.current = null;
          });
      }
      const made = await creating.current;
      // Both sides may have made one meanwhile: the listing decides.
      if (made) {
        const again = await rpc.call('list_space_content', { space_id: spaceId, limit: 200, offset: 0, sort: 'recent' });
        thread.current = pickThread(again?.items ?? []) ?? made;
      }
      return thread.current;
    },
    [rpc, spaceId, createThread],
  );

  const refresh = useCallback(async () => {
    if (!usable) return;
    try {
      const id = await findThread(canHoldKey);
      if (!id) {
        setLoaded(true);
        return;
      }
      const result = await rpc!.call('get_replies', { content_id: id });
      const shown: DmMessage[] = [];
      for (const r of result?.replies ?? []) {
        if (!r.body) continue;
        let body: string | null = r.body;
        if (isPrivateEncrypted(r.body)) {
          body = plain.current.get(r.content_id) ?? (canHoldKey ? await decryptForSpace(spaceId, r.body) : null);
          if (body === null) continue;
          plain.current.set(r.content_id, body);
        }
        shown.push({ id: r.content_id, authorId: r.author_id, text: body, createdAt: r.created_at, mine: sameDmKey(r.author_id, ownKey!), pending: false });
      }
      shown.sort((a, b) => a.createdAt - b.createdAt);
      setMessages(shown);
      setLoaded(true);
    } catch (caught) {
      logger.warn('[DM] Refresh failed:', errorMessage(caught, 'error'));
    }
  }, [usable, findThread, canHoldKey, rpc, decryptForSpace, spaceId, ownKey]);

  useEffect(() => {
    if (!usable) return;
    void refresh();
    const timer = setInterval(() => void refresh(), DM_REFRESH_MS);
    return () => clearInterval(timer);
  }, [usable, refresh]);

  const send = async () => {
    const typed = text.trim();
    if (!typed || sending || !usable || !publicKeyBytes || !canHoldKey) return;
    setSending(true);
    let pendingId: string | null = null;
    try {
      const id = await findThread(true);
      if (!id) {
        toast.error(NO_THREAD);
        return;
      }
      const mine: DmMessage = { id: `pending-${Date.now()}-${typed.length}`, authorId: ownKey!, text: typed, createdAt: Date.now(), mine: true, pending: true };
      pendingId = mine.id;
      setPending((p) => [...p, mine]);
      setText('');
      const sealed = await encryptForSpace(spaceId, typed);
      if (!sealed) {
        toast.error(NOT_ENCRYPTED);
        setPending((p) => p.filter((m) => m.id !== mine.id));
        return;
      }
      await replyPow.mineReply(sealed, publicKeyBytes ?? readHexBytes(ownKey!, 32)!);
      const proof = replyPow.getRpcParams();
      if (!proof) throw new Error('No proof of work');
      const result = await submitReply(id, sealed, ownKey!, { sign }, proof, []);
      if (!result.success && !result.contentId && result.error) throw new Error(result.error);
      if (!result.contentId) {
        toast.error(SEND_FAILED);
        setPending((p) => p.filter((m) => m.id !== mine.id));
        return;
      }
      plain.current.set(result.contentId, typed);
      setPending((p) => p.map((m) => (m.id === mine.id ? { ...m, id: result.contentId!, pending: false } : m)));
      void refresh();
    } catch (caught) {
      logger.warn('[DM] Send failed:', errorMessage(caught, 'error'));
      toast.error(SEND_THREW);
      if (pendingId) setPending((p) => p.filter((m) => m.id !== pendingId));
    } finally {
      setSending(false);
    }
  };

  const shownIds = new Set(messages.map((m) => m.id));
  const all = [...messages, ...pending.filter((p) => !shownIds.has(p.id))];
  const list = useRef<HTMLOListElement>(null);
  useEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [all.length]);

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  return (
    <div className="kv-root chat-app">
      <main className="chat-main chat-dm-page">
        <header className="chat-area-head">
          <button type="button" className="kv-icon-button" aria-label="Back" onClick={() => navigate('/channels/@me')}>
            ‹
          </button>
          <h1 title={entry?.otherPk}>{title}</h1>
        </header>
        {!canHoldKey && (
          <p className="kv-warn chat-dm-nokey" role="status">
            {NO_KEY_HERE}
          </p>
        )}
        {!loaded && usable ? (
          <div className="chat-placeholder">
            <span className="kv-spinner" aria-hidden="true" />
            <p>Loading messages...</p>
          </div>
        ) : all.length === 0 ? (
          <div className="chat-placeholder">
            <p className="kv-muted">{canHoldKey ? 'No messages yet. Say hello — messages are end-to-end encrypted to this DM.' : 'No messages can be shown here.'}</p>
          </div>
        ) : (
          <ol ref={list} className="chat-dm-thread" aria-label="Messages">
            {all.map((m) => (
              <li key={m.id} className={`chat-dm-bubble${m.mine ? ' own' : ''}${m.pending ? ' pending' : ''}`}>
                <span className="chat-dm-text">{linkify(m.text)}</span>
                {m.pending && <span className="kv-muted chat-dm-state">Sending…</span>}
              </li>
            ))}
          </ol>
        )}
        <div className="chat-dm-composer">
          <textarea
            className="kv-input chat-dm-field"
            rows={1}
            placeholder={`Message ${title}…`}
            value={text}
            disabled={sending || !canHoldKey}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onKey}
          />
          <button type="button" className="kv-button kv-button-primary" disabled={sending || !text.trim() || !canHoldKey} onClick={() => void send()}>
            {sending ? 'Sending…' : 'Send'}
          </button>
        </div>
      </main>
    </div>
  );
}
