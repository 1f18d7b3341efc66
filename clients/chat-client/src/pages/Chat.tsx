// The chat page: the server rail, the open server's channels (or the
// direct-message home), and the open channel's stream. It picks the first
// channel of a server opened without one and, on the landing path only,
// the first server; the home stays reachable from the rail.
import {
  decryptMediaWithSpaceKeys,
  decryptWithSpaceKeys,
  encryptMediaWithSpaceKey,
  encryptWithChannelKey,
  hostStatusBar,
  isClosedSpaceId,
  isPrivateEncrypted,
  sameSpaceId,
  StatusBar,
  useNodeDown,
  useSignerIdentity,
  useCurrentSpaceKey,
  usePrivateChannelKeys,
  usePrivateContent,
  usePrivateSpaceIdentity,
  usePrivateSpaceIds,
} from 'korvalent-frontend';
import { Redirect } from 'korvalent-frontend/client';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router-dom';

import { ChannelSidebar } from '../components/ChannelSidebar';
import { ChatSponsorshipBanner } from '../components/SponsorshipBanner';
import { DmHome } from '../components/dm/DmHome';
import { DmHomeSidebar } from '../components/dm/DmHomeSidebar';
import { ChatArea } from '../components/ChatArea';
import { MessageActionsContext } from '../components/messageActions';
import { ChatMessageInput } from '../components/ChatMessageInput';
import { MiningOverlay, miningShown } from '../components/MiningOverlay';
import { CreateChannelModal } from '../components/CreateChannelModal';
import { ServerList } from '../components/ServerList';
import { useChannels } from '../hooks/useChannels';
import { useOptimisticMessages } from '../hooks/useMessages';
import { useMessageActionsValue } from '../hooks/useMessageActions';
import { useReact } from '../hooks/useReact';
import { KEY_UNCONFIRMED, NO_PRIVATE_IMAGES_HINT, useChatSend } from '../hooks/useSendMessage';
import { useServers } from '../hooks/useServers';
import { logger } from '../lib/logger';
import type { Message } from '../lib/messages';
import { messageSealer, sealedText, type Sealed } from '../lib/sealing';

export const DOCUMENTATION_URL = 'https://docs.korvalent.org';
export const LOCKED_TEXT = '🔒 Encrypted — decrypting…';
export const UNREADABLE_TEXT = '🔒 Cannot be decrypted';
export const NO_KEY_TEXT = '🔒 Encrypted — this private server\u2019s key is not held here';
export const NO_KEY_IMAGES_HINT = 'This private server\u2019s key is not held here: nothing can be sent in it.';
export const NOT_A_MEMBER_TEXT = 'You are no longer a member of this private channel: its new messages cannot be read or sent here.';
/** The heading of a private server whose name nothing on the page knows. */
export const PRIVATE_SERVER_NAME = 'Private server';
const NARROW_PX = 768;
/** The chat waits 2 s for the host's answer; a later one means no host. */
const STATUS_BAR = hostStatusBar({ documentationUrl: DOCUMENTATION_URL, answerWithinMs: 2_000 });

/** The state the route table's "/" redirect carries: only this arrival opens the first server. */
export interface LandingState {
  landing: true;
}

export const isLanding = (state: unknown): boolean =>
  typeof state === 'object' && state !== null && (state as Partial<LandingState>).landing === true;

const NONE_UNREADABLE: ReadonlySet<string> = new Set();

interface OpenedTexts {
  opened: ReadonlyMap<string, string>;
  /** Sealed texts that the last pass could not open. */
  unreadable: ReadonlySet<string>;
}

/**
 * Opens the messages of a private server, one request at a time; a pass
 * whose list changed meanwhile is dropped. A text opened once stays opened
 * for the page's life; one that did not open is tried again on the next
 * change of the list (the node may have failed that one call), and reads
 * as unreadable until a pass opens it.
 */
function useOpenedTexts(
  messages: readonly Message[],
  serverId: string | null,
  open: ((serverId: string, sealed: string) => Promise<string | null>) | null,
): OpenedTexts {
  const [opened, setOpened] = useState<ReadonlyMap<string, string>>(new Map());
  const [unreadable, setUnreadable] = useState<{ by: unknown; ids: ReadonlySet<string> }>({ by: null, ids: new Set() });
  const pass = useRef(0);
  useEffect(() => {
    if (!open || !serverId) return;
    const todo = messages.filter((m) => isPrivateEncrypted(m.content) && !opened.has(m.id));
    if (todo.length === 0) return;
    const turn = ++pass.current;
    void (async () => {
      const found = new Map<string, string>();
      const missed = new Set<string>();
      for (const m of todo) {
        if (turn !== pass.current) return;
        const plain = await open(serverId, m.content);
        if (plain !== null) found.set(m.id, plain);
        else missed.add(m.id);
      }
      if (turn !== pass.current) return;
      if (found.size > 0) setOpened((prev) => new Map([...prev, ...found]));
      setUnreadable({ by: open, ids: missed });
    })();
    // `opened` is read to skip what is known; its own change starts no pass.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [messages, serverId, open]);
  return { opened, unreadable: unreadable.by === open ? unreadable.ids : NONE_UNREADABLE };
}

export function Chat(): ReactNode {
  const { serverId = null, channelId = null } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const { mode, identity } = useSignerIdentity();
  const rail = useServers();
  const privateIds = usePrivateSpaceIds(identity?.publicKey, { logger });
  const spaceActor = usePrivateSpaceIdentity().actor;
  const currentKey = useCurrentSpaceKey(mode === 'browser' ? identity?.publicKey : null, spaceActor?.seed, logger);
  const { encryptForSpace, decryptForSpace } = usePrivateContent({ logger });
  const [creating, setCreating] = useState(false);
  const [navOpen, setNavOpen] = useState(false);
  const [replyTo, setReplyTo] = useState<Message | null>(null);

  const channelKeys = usePrivateChannelKeys(mode === 'browser' ? identity?.publicKey : null);
  // A browser identity's private servers are named by its own key store: the
  // node holds their names sealed and cannot open them.
  const servers = useMemo(
    () =>
      rail.servers.map((s) => {
        const stored = s.isPrivate ? channelKeys.getChannelKeyInfo(s.id)?.channelName : undefined;
        return stored ? { ...s, name: stored } : s;
      }),
    [rail.servers, channelKeys],
  );
  const openServer = useMemo(() => (serverId ? (servers.find((s) => sameSpaceId(s.id, serverId) || s.id === serverId) ?? null) : null), [servers, serverId]);
  // A server once listed as private stays private for the page's life: when
  // the node stops listing it (a kick, a leave), its sealed texts must not be
  // shown as they are, and nothing more may be sent there.
  const privateSeen = useRef(new Set<string>());
  const listedPrivate = Boolean(serverId && (openServer?.isPrivate || privateIds.isPrivateSpace(serverId)));
  if (listedPrivate && serverId) privateSeen.current.add(serverId);
  const seenPrivate = Boolean(serverId && privateSeen.current.has(serverId));
  // The id's class says it before any list has answered, and while one fails.
  const isPrivate = listedPrivate || seenPrivate || isClosedSpaceId(serverId);
  const noLongerMember = seenPrivate && !listedPrivate;
  const nodeManaged = mode === 'node' && isPrivate;
  // In browser mode a private server's names and messages are sealed with
  // the server's current key from this page's key store, and opened with it
  // or with a key it superseded; without a current key nothing is sent.
  const browserKeys = useMemo(
    () => (mode === 'browser' && isPrivate && serverId ? channelKeys.getChannelKeys(serverId) : []),
    [mode, isPrivate, serverId, channelKeys],
  );
  const browserKey = browserKeys[0] ?? null;
  const openWithKeys = useCallback((sealed: string) => decryptWithSpaceKeys(sealed, browserKeys, { keyNoun: 'Channel', logger }), [browserKeys]);
  const sealWithCurrentKey = useCallback(
    async (text: string): Promise<Sealed> => {
      const current = await currentKey(serverId!);
      if (!('key' in current)) {
        logger.warn('[Chat] Not sealed:', current.refused);
        return current.refused === 'unconfirmed' ? { refusal: KEY_UNCONFIRMED } : null;
      }
      return encryptWithChannelKey(text, current.key);
    },
    [currentKey, serverId],
  );
  // Images go sealed under the same current key, in the image envelope's layout.
  const sealImage = useCallback(
    async (bytes: Uint8Array) => {
      const current = await currentKey(serverId!);
      if (!('key' in current)) throw new Error(`Image not sealed: ${current.refused}`);
      return encryptMediaWithSpaceKey(bytes, current.key);
    },
    [currentKey, serverId],
  );
  const openImage = useCallback((bytes: Uint8Array) => decryptMediaWithSpaceKeys(bytes, browserKeys), [browserKeys]);
  const decryptName = useCallback(
    (sealed: string) => (nodeManaged ? decryptForSpace(serverId!, sealed) : browserKey ? openWithKeys(sealed) : Promise.resolve(null)),
    [nodeManaged, decryptForSpace, serverId, browserKey, openWithKeys],
  );
  const sealName = useCallback(
    (name: string) => (nodeManaged ? encryptForSpace(serverId!, name) : browserKey ? sealWithCurrentKey(name).then(sealedText) : Promise.resolve(null)),
    [nodeManaged, encryptForSpace, serverId, browserKey, sealWithCurrentKey],
  );
  const canSealNames = nodeManaged || browserKey !== null;
  const channelList = useChannels(serverId, { decrypt: canSealNames ? decryptName : null });
  // The channel being read is read, also in the fetch that lands before its mark is stored.
  const channels = useMemo(
    () => channelList.channels.map((c) => (c.id === channelId && c.unreadCount > 0 ? { ...c, unreadCount: 0 } : c)),
    [channelList.channels, channelId],
  );
  const unreadOpen = channelList.channels.some((c) => c.id === channelId && c.unreadCount > 0);
  const openChannel = channels.find((c) => c.id === channelId) ?? null;
  const nodeDown = useNodeDown();
  const stream = useOptimisticMessages(openChannel ? channelId : null, serverId, { keepFailed: !isPrivate });
  const openText = useMemo(() => {
    if (nodeManaged) return decryptForSpace;
    if (browserKey) return (_: string, sealed: string) => openWithKeys(sealed);
    return null;
  }, [nodeManaged, decryptForSpace, browserKey, openWithKeys]);
  const { opened, unreadable } = useOpenedTexts(stream.messages, serverId, openText);
  const textOf = useCallback(
    (m: Message) => {
      if (!isPrivate || !isPrivateEncrypted(m.content)) return m.content;
      if (!openText) return NO_KEY_TEXT;
      return opened.get(m.id) ?? (unreadable.has(m.id) ? UNREADABLE_TEXT : LOCKED_TEXT);
    },
    [isPrivate, opened, unreadable, openText],
  );
  const sealMessage = useMemo(
    () => messageSealer({ isPrivate, serverId, nodeManaged, encryptForSpace, browserSeal: browserKey ? sealWithCurrentKey : null }),
    [isPrivate, serverId, nodeManaged, encryptForSpace, browserKey, sealWithCurrentKey],
  );
  const onSent = useCallback(() => setReplyTo(null), []);
  const reactions = useReact();
  const chatSend = useChatSend({ channelId: openChannel ? channelId : null, seal: sealMessage, sealImage: browserKey ? sealImage : null, stream, onSent });
  const { send: resend } = chatSend;
  const { removePendingMessage, resendPendingMessage } = stream;
  const retry = useCallback(
    (m: Message) => void resendPendingMessage(m.pendingId ?? m.id, () => resend(m.content, m.files ? [...m.files] : [])),
    [resendPendingMessage, resend],
  );
  const discard = useCallback((m: Message) => removePendingMessage(m.pendingId ?? m.id), [removePendingMessage]);
  const messageActions = useMessageActionsValue({
    messages: stream.messages,
    onReply: setReplyTo,
    openImage: browserKey ? openImage : null,
    onRetry: retry,
    onDiscard: discard,
  });
  // Only a key held here seals images; the node seals text alone.
  const attachRefusal = nodeManaged ? NO_PRIVATE_IMAGES_HINT : isPrivate && !browserKey ? NO_KEY_IMAGES_HINT : null;

  const { markRead } = channelList;
  useEffect(() => {
    setNavOpen(false);
    setReplyTo(null);
    if (channelId) markRead(channelId);
  }, [channelId, markRead]);
  // New activity in the channel being read is read already: marked when
  // the stream shows it (one's own message included), so that a restart
  // before the list's next read finds the channel read.
  const newestShown = stream.messages.reduce((t, m) => (m.status === 'sent' && m.createdAt > t ? m.createdAt : t), 0);
  useEffect(() => {
    if ((unreadOpen || newestShown > 0) && channelId) markRead(channelId);
  }, [unreadOpen, newestShown, channelId, markRead]);

  useEffect(() => {
    const onResize = () => window.innerWidth > NARROW_PX && setNavOpen(false);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const firstServer = !serverId && isLanding(location.state) && rail.loaded && servers.length > 0 ? servers[0]! : null;
  if (firstServer) return <Redirect to={`/channels/${firstServer.id}`} />;
  const firstChannel = serverId && !channelId && !channelList.loading && channels.length > 0 ? channels[0]! : null;
  if (firstChannel) return <Redirect to={`/channels/${serverId}/${firstChannel.id}`} />;
  if (!serverId && isLanding(location.state) && !rail.loaded && rail.error === null) return null;

  // A private server the rail cannot list (its list read failed) is still
  // named by the key store; else it is called what it is.
  const storedName = serverId && isPrivate ? channelKeys.getChannelKeyInfo(serverId)?.channelName : undefined;
  const serverName = openServer?.name ?? storedName ?? (rail.loading ? 'Loading…' : isPrivate ? PRIVATE_SERVER_NAME : 'Server');
  let main: ReactNode;
  if (openChannel && channelId) {
    main = (
      <MessageActionsContext.Provider value={messageActions}>
        <ChatArea
          channel={{ id: openChannel.id, name: openChannel.name }}
          messages={stream.messages}
          loading={stream.loading}
          textOf={textOf}
          userKey={identity?.publicKey ?? null}
          replyTo={replyTo}
          onCancelReply={() => setReplyTo(null)}
          onReact={reactions.react}
          composer={
            noLongerMember ? (
              <p className="chat-composer kv-muted" role="status">
                {NOT_A_MEMBER_TEXT}
              </p>
            ) : (
              <>
                <ChatMessageInput
                  channelName={openChannel.name}
                  draftKey={openChannel.id}
                  onSend={chatSend.send}
                  sending={chatSend.sending}
                  attachRefusal={attachRefusal}
                  disabled={stream.loading || chatSend.sending || chatSend.uploading || chatSend.pow.state === 'mining' || reactions.reacting}
                />
              </>
            )
          }
        />
      </MessageActionsContext.Provider>
    );
  } else if (serverId && channelList.loading) {
    main = (
      <div className="chat-placeholder">
        <span className="kv-spinner" aria-hidden="true" />
        <p>Loading channels...</p>
      </div>
    );
  } else if (!serverId) {
    main = <DmHome firstRun={rail.loaded && servers.length === 0} onServersChanged={() => void rail.refetch()} />;
  } else if (channels.length === 0) {
    main = (
      <div className="chat-placeholder">
        <h2>{`Welcome to ${serverName}!`}</h2>
        <p className="kv-muted">There are no channels yet. Create one to get started.</p>
        <button type="button" className="kv-button kv-button-primary" onClick={() => setCreating(true)}>
          Create Channel
        </button>
      </div>
    );
  } else {
    main = (
      <div className="chat-placeholder">
        <h2>Select a channel</h2>
        <p className="kv-muted">Choose a channel from the sidebar to start chatting.</p>
      </div>
    );
  }

  return (
    <div className="kv-root chat-app">
      <ChatSponsorshipBanner />
      {navOpen && <div className="chat-nav-overlay" onClick={() => setNavOpen(false)} />}
      <div className={`chat-panes${navOpen ? ' nav-open' : ''}`}>
        <button type="button" className="kv-icon-button chat-nav-toggle" aria-label={navOpen ? 'Close navigation' : 'Open navigation'} onClick={() => setNavOpen((o) => !o)}>
          ☰
        </button>
        <div className="chat-nav">
          <ServerList servers={servers} activeServerId={openServer?.id ?? serverId} onServersChanged={() => void rail.refetch()} />
          {serverId ? (
            <ChannelSidebar
              server={{ id: serverId, name: serverName }}
              channels={channels}
              activeChannelId={channelId}
              onCreateChannel={() => setCreating(true)}
              // The node refuses a member who has left the channel list, and
              // a node that cannot be reached fails the read: where a
              // composer is open, its place already says so in words.
              error={noLongerMember || (nodeDown && openChannel) ? null : channelList.error}
            />
          ) : (
            <DmHomeSidebar />
          )}
        </div>
        <main className="chat-main">
          {main}
        </main>
      </div>
      {serverId && (
        <CreateChannelModal
          isOpen={creating}
          onClose={() => setCreating(false)}
          serverId={serverId}
          isPrivate={isPrivate}
          seal={canSealNames ? sealName : null}
          onCreated={(id) => {
            void channelList.refetch();
            navigate(`/channels/${serverId}/${id}`);
          }}
        />
      )}
      <MiningOverlay mining={miningShown(chatSend.pow, reactions)} />
      <StatusBar options={STATUS_BAR} />
    </div>
  );
}
