// The chat page's side of a message's actions: the reply target, the
// report (its outcome is the node's answer, a harasser blocked either way)
// and the resolver of the message images.
import {
  dmTargetKey,
  fetchOpenedMediaUrl,
  isEncryptedMedia,
  readDmRegistry,
  submitReportAndBlock,
  useBlocklist,
  useSignerIdentity,
  useIsSponsored,
  useMediaUpload,
  useRpc,
  useToast,
  type MediaOpener,
  type MediaRefView,
  type SpamReason,
  useSignedActionOptions,
} from 'korvalent-frontend';
import { useCallback, useMemo } from 'react';
import { useNavigate } from 'react-router-dom';

import type { MessageActions } from '../components/messageActions';
import { logger } from '../lib/logger';
import { DM_REGISTRY_KEY, useDm } from './useDm';
import type { Message } from '../lib/messages';

export interface MessageActionsOptions {
  /** The shown list: a harassment report blocks the author of a message in it. */
  messages: readonly Message[];
  onReply(message: Message): void;
  /** Opens a private server's sealed images (browser mode, with its keys); else they stay locked. */
  openImage?: MediaOpener | null;
  onRetry?(message: Message): void;
  onDiscard?(message: Message): void;
}

export function useMessageActionsValue({ messages, onReply, openImage = null, onRetry, onDiscard }: MessageActionsOptions): MessageActions {
  const rpc = useRpc();
  const { identity, sign } = useSignerIdentity();
  const isSponsored = useIsSponsored(rpc, identity?.publicKey);
  const { block } = useBlocklist();
  const toast = useToast();
  const { getMediaUrl: byHash } = useMediaUpload({ rpc: rpc.rpc, connected: rpc.connected });

  const reply = useCallback(
    (message: Message) => {
      onReply(message);
      document.querySelector<HTMLTextAreaElement>('#chat-composer textarea')?.focus();
    },
    [onReply],
  );

  const signing = useSignedActionOptions();
  const report = useCallback(
    (message: Message, reason: SpamReason) => {
      const shown = messages.some((m) => m.id === message.id);
      return submitReportAndBlock(
        {
          rpc: rpc.connected ? rpc.rpc : null,
          identity: identity ? { publicKey: identity.publicKey, signer: { sign } } : null,
          options: signing,
          blockUser: (authorId, why) => shown && block(authorId, 'user', why),
          notify: (kind, text) => toast[kind](text),
          logError: (...args) => logger.warn(...args),
        },
        { contentId: message.id, authorId: message.authorId, reason },
      );
    },
    [messages, rpc, identity, sign, signing, block, toast],
  );

  const getMediaUrl = useCallback(
    (ref: MediaRefView) => {
      if (!isEncryptedMedia(ref.mediaType)) return byHash(ref.mediaHash);
      return openImage ? fetchOpenedMediaUrl(ref.mediaHash, ref.mediaType, openImage, { rpc: rpc.rpc, connected: rpc.connected }) : Promise.resolve(null);
    },
    [byHash, openImage, rpc.rpc, rpc.connected],
  );

  // The author card's "Message": a conversation with that author opens as it
  // stands; otherwise a request is sent, and a refusal shows the node's text.
  const { sendRequest } = useDm({ sync: false });
  const navigate = useNavigate();
  const startDm = useCallback(
    async (userId: string): Promise<string | null> => {
      const key = (dmTargetKey(userId) ?? userId).toLowerCase();
      // The registry as the card's sync left it, not as this page last rendered it.
      const known = readDmRegistry(DM_REGISTRY_KEY).find((d) => d.otherPk.toLowerCase() === key && d.spaceId);
      if (known) return known.spaceId;
      const outcome = await sendRequest(userId);
      if (!outcome.ok) throw new Error(outcome.error);
      return outcome.spaceId;
    },
    [sendRequest],
  );
  const openDm = useCallback((spaceId: string) => navigate(`/channels/@me/${spaceId}`), [navigate]);

  return useMemo(
    () => ({
      ownIds: identity ? [identity.publicKey, ...(identity.address ? [identity.address] : [])] : [],
      onReply: reply,
      onReport: report,
      getMediaUrl,
      isSponsored,
      startDm,
      openDm,
      onRetry,
      onDiscard,
    }),
    [identity, reply, report, getMediaUrl, isSponsored, startDm, openDm, onRetry, onDiscard],
  );
}
