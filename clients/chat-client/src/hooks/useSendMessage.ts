// Sending a chat message, a reply to the open channel's post: the
// sponsorship gate before any work, the pending entry, the private server's
// sealing, the reply proof of work and one signed submission that carries
// the challenge's own timestamp. Failures end on the entry and in a notice.
import {
  readHexBytes,
  sponsorshipRefusal,
  useChatIdentity,
  useIsSponsored,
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
  addPendingMessage(content: string): string;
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
  send(text: string): Promise<void>;
  sending: boolean;
  pow: ReturnType<typeof useReplyPow>;
}

export function useChatSend({ channelId, seal, stream, onSent }: ChatSendOptions): ChatSendValue {
  const rpc = useRpc();
  const { identity, publicKeyBytes, sign } = useChatIdentity();
  const isSponsored = useIsSponsored('chat', rpc, identity?.publicKey);
  const pow = useReplyPow({ logger });
  const { sendMessage } = useSendMessage(channelId);
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const { mineReply, getRpcParams } = pow;

  const send = useCallback(
    async (typed: string) => {
      if (!identity || !channelId) {
        logger.warn('[Chat] Cannot send: missing identity or channel');
        return;
      }
      // Nothing to say is refused before any work is spent on it.
      if (!typed.trim()) {
        toast.error(EMPTY_MESSAGE);
        return;
      }
      const refused = sponsorshipRefusal('chat', 'post', isSponsored);
      if (refused) {
        toast.error(refused);
        return;
      }
      setSending(true);
      const pendingId = stream.addPendingMessage(typed);
      try {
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
        const result = await sendMessage(body, { sign }, proof);
        if (!result.success || !result.messageId) throw new Error(result.error ?? 'Submission failed');
        stream.confirmPendingMessage(pendingId, result.messageId);
        onSent?.(result.messageId);
      } catch (error) {
        stream.failPendingMessage(pendingId);
        toast.error(SEND_FAILED);
        logger.warn('[Chat] Send failed:', error instanceof Error ? error.message : 'error');
      } finally {
        setSending(false);
      }
    },
    [identity, channelId, toast, isSponsored, stream, seal, publicKeyBytes, mineReply, getRpcParams, sendMessage, sign, onSent],
  );

  return { send, sending, pow };
}
