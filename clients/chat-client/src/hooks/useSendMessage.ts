// Sending a chat message, a reply to the open channel's post: the
// sponsorship gate before any work, the pending entry, the private server's
// sealing, the reply proof of work and one signed submission that carries
// the challenge's own timestamp. Images go up first, one after the other,
// compressed when the node would not take them as they are, and sealed
// first in a private server that can seal them. Failures end on the entry
// and in a notice; a send refused before its entry leaves the composer's
// text where it is.
import {
  errorMessage,
  readHexBytes,
  sponsorshipRefusal,
  useSignerIdentity,
  useIsSponsored,
  useMediaUpload,
  useReplyPow,
  useReplySubmit,
  useRpc,
  useToast,
  type ActionSigner,
  type MediaRef,
  type MediaSealer,
  type PowRpcParams,
} from 'korvalent-frontend';
import { useCallback, useState } from 'react';

import { logger } from '../lib/logger';
import type { Sealer } from '../lib/sealing';
import { chatProfile } from '../profile';

export const SEND_FAILED = 'Failed to send message. Please try again.';
export const CANNOT_ENCRYPT = 'Could not encrypt your message for this private channel. Nothing was sent.';
export const EMPTY_MESSAGE = 'Message cannot be empty';
/** The key was turned (a kick) and the node cannot be asked for the new one: the old one may be a removed member's. */
export const KEY_UNCONFIRMED =
  'Not sent: this private server\u2019s key has changed and the node cannot be reached to give you the new one. Your message is kept here to send again.';
/** Images would reach a private server's store unsealed where the page cannot seal them (node mode). */
export const NO_PRIVATE_IMAGES = 'Images cannot be sent into a private server: they would be stored unencrypted. Nothing was sent.';
/** The attach button's tooltip where images cannot be sealed. */
export const NO_PRIVATE_IMAGES_HINT = 'Images cannot be sent in this private server: the node seals only text for its members, and an image would be stored unencrypted.';
export const uploadFailedText = (name: string) => `Failed to upload ${name}`;

export interface SendMessageValue {
  sendMessage(text: string, signer: ActionSigner, proof: PowRpcParams, media?: MediaRef[]): Promise<{ success: boolean; messageId?: string; error?: string }>;
  submitting: boolean;
}

export function useSendMessage(channelId: string | null): SendMessageValue {
  const { identity } = useSignerIdentity();
  const { submitReply, submitting } = useReplySubmit({ logger });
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
  seal: Sealer | null;
  /** A private server's sealing of image bytes; without it a private server takes no images. */
  sealImage?: MediaSealer | null;
  stream: PendingSink;
  onSent?(messageId: string): void;
}

export interface ChatSendValue {
  /** False when refused before any entry: nothing was taken from the composer. */
  send(text: string, files?: readonly File[]): Promise<boolean>;
  sending: boolean;
  /** An image is going up. */
  uploading: boolean;
  pow: ReturnType<typeof useReplyPow>;
}

export function useChatSend({ channelId, seal, sealImage = null, stream, onSent }: ChatSendOptions): ChatSendValue {
  const rpc = useRpc();
  const { identity, publicKeyBytes, sign } = useSignerIdentity();
  const isSponsored = useIsSponsored(rpc, identity?.publicKey);
  const pow = useReplyPow({ logger });
  const { sendMessage } = useSendMessage(channelId);
  const media = useMediaUpload({ rpc: rpc.rpc, connected: rpc.connected });
  const { uploadImage, compressAndUpload, uploadSealedImage, compressAndUploadSealed } = media;
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const { mineReply, getRpcParams } = pow;

  const send = useCallback(
    async (typed: string, files: readonly File[] = []) => {
      if (!identity || !channelId) {
        logger.warn('[Chat] Cannot send: missing identity or channel');
        return false;
      }
      // Nothing to say is refused before any work is spent on it.
      if (!typed.trim() && files.length === 0) {
        toast.error(EMPTY_MESSAGE);
        return false;
      }
      const refused = sponsorshipRefusal(chatProfile.sponsorGate, 'post', isSponsored);
      if (refused) {
        toast.error(refused);
        return false;
      }
      if (seal && files.length > 0 && !sealImage) {
        toast.error(NO_PRIVATE_IMAGES);
        return false;
      }
      setSending(true);
      const pendingId = stream.addPendingMessage(typed, files);
      try {
        const refs: MediaRef[] = [];
        for (const file of files) {
          let up = seal && sealImage ? await uploadSealedImage(file, sealImage) : await uploadImage(file);
          if (!up.success && up.needsCompression) up = seal && sealImage ? await compressAndUploadSealed(file, sealImage) : await compressAndUpload(file);
          if (up.success && up.result) refs.push({ media_hash: up.result.mediaHash, media_type: up.result.mediaType, size_bytes: up.result.sizeBytes });
          else toast.warning(uploadFailedText(file.name));
        }
        // Every image failed and there is no text: nothing is left to mine for.
        if (!typed.trim() && refs.length === 0) throw new Error(EMPTY_MESSAGE);
        let body = typed;
        if (seal) {
          const sealed = await seal(typed);
          if (typeof sealed !== 'string') {
            stream.failPendingMessage(pendingId);
            toast.error(sealed?.refusal ?? CANNOT_ENCRYPT);
            return true;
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
      return true;
    },
    [
      identity,
      channelId,
      toast,
      isSponsored,
      stream,
      seal,
      sealImage,
      uploadImage,
      compressAndUpload,
      uploadSealedImage,
      compressAndUploadSealed,
      publicKeyBytes,
      mineReply,
      getRpcParams,
      sendMessage,
      sign,
      onSent,
    ],
  );

  return { send, sending, uploading: media.uploading, pow };
}
