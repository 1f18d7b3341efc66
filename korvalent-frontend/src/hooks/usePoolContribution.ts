// Engagement with a piece of content, with or without a reaction: mines
// the Engage proof of work (in the given worker pool, else on the page),
// signs and sends `submit_engagement`.
import { useCallback } from 'react';

import { DEFAULT_ACTION_ERRORS, sendEngagement, type ActionSigner } from '../signing/signedActions';
import { useRpc } from '../providers/RpcProvider';
import {
  useSignedActionOptions,
  useActionRunner,
  type ActionProgress,
  type SignedActionHookOptions,
} from './signedActionRunner';

export interface ContributeResult {
  success: boolean;
  error?: string;
}

export interface PoolContributionValue {
  contributing: boolean;
  error: string | null;
  progress: ActionProgress;
  contribute(contentId: string, engagerPublicKey: string, signer: ActionSigner, reaction?: number | null): Promise<ContributeResult>;
}

export function usePoolContribution(options: SignedActionHookOptions = {}): PoolContributionValue {
  const { rpc, connected } = useRpc();
  const runner = useActionRunner(options.logger);
  const actions = useSignedActionOptions();
  const { run, onProgress } = runner;
  const { worker } = options;

  const contribute = useCallback<PoolContributionValue['contribute']>(
    async (contentId, engagerPublicKey, signer, reaction) => {
      if (!rpc || !connected) return { success: false };
      return run<ContributeResult>(
        'PoolContribution',
        DEFAULT_ACTION_ERRORS.engagement,
        async () => ({
          success: await sendEngagement(rpc, { contentId, engagerPublicKey, signer, reaction }, actions, { onProgress, worker }),
        }),
        (error) => ({ success: false, error }),
      );
    },
    [rpc, connected, actions, run, onProgress, worker],
  );

  return { contributing: runner.busy, error: runner.error, progress: runner.progress, contribute };
}
