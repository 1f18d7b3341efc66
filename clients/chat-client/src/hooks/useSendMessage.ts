// Sending a chat message, a reply to the open channel's post: the
// sponsorship gate before any work, the pending entry, the private server's
// sealing, the reply proof of work and one signed submission that carries
// the challenge's own timestamp. Images go up first, one after the other,
// compressed when the node would not take them as they are. Failures end on
// the entry and in a notice.
import {
  errorMessage,
  readHexBytes,
  sponsorshipRefusal,
  useChatIdentity,
  useIsSponsored,
  useMediaUpload,
  useReplyPow,
  useReplySubmit,
  useRpc,
  useToast,
  type ActionSigner,
  type MediaRef,
  type PowRpcParams,
} from 'korvalent-frontend';
import { useCallback, useState } from 'react';

import { logger } from '../lib/logger';

export const SEND_FAILED = 'Failed to send message. Please try again.';
export const CANNOT_ENCRYPT = 'Could not encrypt your message for this private channel. Nothing was sent.';
export const EMPTY_MESSAGE = 'Message cannot be empty';
/** Images would reach a private server's store unsealed; the chat seals text only. */
export const NO_PRIVATE_IMAGES = 'Images cannot be sent into a private server: they would be stored unencrypted. Nothing was sent.';
export const uploadFailedText = (name: string) => `Failed to upload ${name}`;

export interface SendMessageValue {
  sendMessage(text: string, signer: ActionSigner, proof: PowRpcParams, media?: MediaRef[]): Promise<{ success: boolean; messageId?: string; error?: string }>;
  submitting: boolean;
}

export function useSendMessage(channelId: string | null): SendMessageValue {
  const { identity } = useChatIdentity();
  const { submitReply, submitting } = useReplySubmit({ client: 'chat', logger });
  const sendMessage = useCallback<SendMessageValue['sendMessage']>(
    async (text, signer, proof, media = []) => {
      if (!identity) return { success: false, error: 'No identity available' };
      if (!channelId) return { success: false, error: 'No channel open' };
      if (!text.trim() && media.length === 0) return { success: false, error: EMPTY_MESSAGE };
      const result = await submitReply(channelId, text, identity.publicKey, signer, proof, media);
      return result.success && result.contentId ? { success: true, messageId: result.contentId } : { success: false, error: result.error ?? 'Submission failed' };
    },
    [identity, channelId, submitReply],
  );
  return { sendMessage, submitting };
}

export interface PendingSink {
  addPendingMessage(content: string, files?: readonly File[]): string;
  confirmPendingMessage(pendingId: string, realId: string): void;
  failPendingMessage(pendingId: string): void;
}

export interface ChatSendOptions {
  channelId: string | null;
  /** A private server's sealing; null in an open server. It answers null when it cannot seal. */
  seal: ((text: string) => Promise<string | null>) | null;
  stream: PendingSink;
  onSent?(messageId: string): void;
}

export interface ChatSendValue {
  send(text: string, files?: readonly File[]): Promise<void>;
  sending: boolean;
  /** An image is going up. */
  uploading: boolean;
  pow: ReturnType<typeof useReplyPow>;
}

export function useChatSend({ channelId, seal, stream, onSent }: ChatSendOptions): ChatSendValue {
  const rpc = useRpc();
  const { identity, publicKeyBytes, sign } = useChatIdentity();
  const isSponsored = useIsSponsored('chat', rpc, identity?.publicKey);
  const pow = useReplyPow({ logger });
  const { sendMessage } = useSendMessage(channelId);
  const media = useMediaUpload({ client: 'chat', rpc: rpc.rpc, connected: rpc.connected });
  const { uploadImage, compressAndUpload } = media;
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const { mineReply, getRpcParams } = pow;

  const send = useCallback(
    async (typed: string, files: readonly File[] = []) => {
      if (!identity || !channelId) {
        logger.warn('[Chat] Cannot send: missing identity or channel');
        return;
      }
      // Nothing to say is refused before any work is spent on it.
      if (!typed.trim() && files.length === 0) {
        toast.error(EMPTY_MESSAGE);
        return;
      }
      const refused = sponsorshipRefusal('chat', 'post', isSponsored);
      if (refused) {
        toast.error(refused);
        return;
      }
      setSending(true);
      const pendingId = stream.addPendingMessage(typed, files);
      try {
        if (seal && files.length > 0) {
          stream.failPendingMessage(pendingId);
          toast.error(NO_PRIVATE_IMAGES);
          return;
        }
        const refs: MediaRef[] = [];
        for (const file of files) {
          let up = await uploadImage(file);
          if (!up.success && up.needsCompression) up = await compressAndUpload(file);
          if (up.success && up.result) refs.push({ media_hash: up.result.mediaHash, media_type: up.result.mediaType, size_bytes: up.result.sizeBytes });
          else toast.warning(uploadFailedText(file.name));
        }
        // Every image failed and there is no text: nothing is left to mine for.
        if (!typed.trim() && refs.length === 0) throw new Error(EMPTY_MESSAGE);
        let body = typed;
        if (seal) {
          const sealed = await seal(typed);
          if (!sealed) {
            stream.failPendingMessage(pendingId);
            toast.error(CANNOT_ENCRYPT);
            return;
          }
          body = sealed;
        }
        const author = publicKeyBytes ?? readHexBytes(identity.publicKey, 32);
        if (!author) throw new Error('No identity key');
        await mineReply(body, author);
        const proof = getRpcParams();
        if (!proof) throw new Error('No proof of work');
        const result = await sendMessage(body, { sign }, proof, refs);
        if (!result.success || !result.messageId) throw new Error(result.error ?? 'Submission failed');
        stream.confirmPendingMessage(pendingId, result.messageId);
        onSent?.(result.messageId);
      } catch (error) {
        stream.failPendingMessage(pendingId);
        toast.error(SEND_FAILED);
        logger.warn('[Chat] Send failed:', errorMessage(error, 'error'));
      } finally {
        setSending(false);
      }
    },
    [identity, channelId, toast, isSponsored, stream, seal, uploadImage, compressAndUpload, publicKeyBytes, mineReply, getRpcParams, sendMessage, sign, onSent],
  );

  return { send, sending, uploading: media.uploading, pow };
}
