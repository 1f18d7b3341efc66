// Spam reports (the SHA-256 attestation puzzle) and their counter-
// attestations (an action proof of work), each signed and sent to the node.
import { useCallback } from 'react';

import {
  DEFAULT_ACTION_ERRORS,
  sendCounterAttestation,
  sendSpamReport,
  type ActionSigner,
  type AttestationOutcome,
} from '../signing/signedActions';
import { useRpc } from '../providers/RpcProvider';
import {
  useSignedActionOptions,
  useActionRunner,
  type ActionProgress,
  type SignedActionHookOptions,
} from './signedActionRunner';

export interface AttestationResult extends AttestationOutcome {
  error?: string;
}

export interface SpamReportValue {
  submitting: boolean;
  error: string | null;
  progress: ActionProgress;
  reportSpam(contentId: string, reason: string, attesterPublicKey: string, signer: ActionSigner): Promise<AttestationResult>;
  defendContent(contentId: string, attesterPublicKey: string, signer: ActionSigner): Promise<AttestationResult>;
}

const NOT_SENT: AttestationResult = { success: false, thresholdReached: false };
const failed = (error: string): AttestationResult => ({ success: false, thresholdReached: false, error });

export function useSpamReport(options: SignedActionHookOptions = {}): SpamReportValue {
  const { rpc, connected } = useRpc();
  const runner = useActionRunner(options.logger);
  const actions = useSignedActionOptions();
  const { run, onProgress } = runner;

  const reportSpam = useCallback<SpamReportValue['reportSpam']>(
    async (contentId, reason, attesterPublicKey, signer) => {
      if (!rpc || !connected) return NOT_SENT;
      return run<AttestationResult>(
        'SpamReport',
        DEFAULT_ACTION_ERRORS.spamReport,
        () => sendSpamReport(rpc, { contentId, reason, attesterPublicKey, signer }, actions, { onProgress }),
        failed,
      );
    },
    [rpc, connected, actions, run, onProgress],
  );

  const defendContent = useCallback<SpamReportValue['defendContent']>(
    async (contentId, attesterPublicKey, signer) => {
      if (!rpc || !connected) return NOT_SENT;
      return run<AttestationResult>(
        'CounterAttestation',
        actions.counterFailure ?? DEFAULT_ACTION_ERRORS.counterAttestation,
        () => sendCounterAttestation(rpc, { contentId, attesterPublicKey, signer }, actions, { onProgress }),
        failed,
      );
    },
    [rpc, connected, actions, run, onProgress],
  );

  return { submitting: runner.busy, error: runner.error, progress: runner.progress, reportSpam, defendContent };
}
