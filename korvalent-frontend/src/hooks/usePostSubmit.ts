// Submits a post whose proof of work the composer has mined: signs the
// content record with the given signer and sends `submit_post`.
import { useCallback } from 'react';

import type { PowRpcParams } from '../pow/actionPow';
import { DEFAULT_ACTION_ERRORS, sendPost, type ActionSigner } from '../signing/signedActions';
import { useRpc } from '../providers/RpcProvider';
import type { MediaRef } from '../types/node';
import { useSignedActionOptions, useActionRunner, type SignedActionHookOptions } from './signedActionRunner';

export interface PostSubmitResult {
  success: boolean;
  contentId?: string;
  error?: string;
}

export interface PostSubmitValue {
  submitting: boolean;
  error: string | null;
  submitPost(
    spaceId: string,
    title: string,
    body: string,
    authorPublicKey: string,
    signer: ActionSigner,
    proof: PowRpcParams,
    mediaRefs?: MediaRef[],
  ): Promise<PostSubmitResult>;
}

export function usePostSubmit(options: SignedActionHookOptions = {}): PostSubmitValue {
  const { rpc, connected } = useRpc();
  const runner = useActionRunner(options.logger);
  const actions = useSignedActionOptions();
  const { run, fail } = runner;

  const submitPost = useCallback<PostSubmitValue['submitPost']>(
    async (spaceId, title, body, authorPublicKey, signer, proof, mediaRefs) => {
      if (!rpc || !connected) {
        const error = actions.postNotConnectedError;
        if (!error) return { success: false };
        fail(error);
        return { success: false, error };
      }
      return run<PostSubmitResult>(
        'PostSubmit',
        DEFAULT_ACTION_ERRORS.post,
        async () => {
          const contentId = await sendPost(rpc, { spaceId, title, body, authorPublicKey, signer, proof, mediaRefs }, actions);
          return { success: true, contentId };
        },
        (error) => ({ success: false, error }),
      );
    },
    [rpc, connected, actions, run, fail],
  );

  return { submitting: runner.busy, error: runner.error, submitPost };
}
