// Submits a reply whose proof of work the composer has mined: signs the
// content record of the body and sends `submit_reply`.
import { useCallback } from 'react';

import type { PowRpcParams } from '../pow/actionPow';
import { DEFAULT_ACTION_ERRORS, sendReply, type ActionSigner } from '../signing/signedActions';
import { useRpc } from '../providers/RpcProvider';
import type { MediaRef } from '../types/node';
import { useSignedActionOptions, useActionRunner, type SignedActionHookOptions } from './signedActionRunner';

export interface ReplySubmitResult {
  success: boolean;
  contentId?: string;
  error?: string;
}

export interface ReplySubmitValue {
  submitting: boolean;
  error: string | null;
  submitReply(
    parentId: string,
    body: string,
    authorPublicKey: string,
    signer: ActionSigner,
    proof: PowRpcParams,
    mediaRefs?: MediaRef[],
  ): Promise<ReplySubmitResult>;
}

export function useReplySubmit(options: SignedActionHookOptions = {}): ReplySubmitValue {
  const { rpc, connected } = useRpc();
  const runner = useActionRunner(options.logger);
  const actions = useSignedActionOptions();
  const { run } = runner;

  const submitReply = useCallback<ReplySubmitValue['submitReply']>(
    async (parentId, body, authorPublicKey, signer, proof, mediaRefs) => {
      if (!rpc || !connected) return { success: false };
      return run<ReplySubmitResult>(
        'ReplySubmit',
        DEFAULT_ACTION_ERRORS.reply,
        async () => {
          const contentId = await sendReply(rpc, { parentId, body, authorPublicKey, signer, proof, mediaRefs }, actions);
          return { success: true, contentId };
        },
        (error) => ({ success: false, error }),
      );
    },
    [rpc, connected, actions, run],
  );

  return { submitting: runner.busy, error: runner.error, submitReply };
}
