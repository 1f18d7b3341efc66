// The state every submitting hook shares: a busy flag, the last error and,
// where it mines, progress. A run clears error and progress when it starts
// and the busy flag when it ends, whatever the outcome; a thrown error
// ends it with a failed result whose text stays in `error` until the next.
import { useCallback, useRef, useState } from 'react';

import type { MiningProgress } from '../pow/actionPow';
import type { ActionPowWorkerClient } from '../pow/actionPowWorker';
import type { Logger } from '../shared/logger';
import { actionErrorText, type SignedActionOptions } from '../signing/signedActions';
import { useClientProfile } from '../client/profile';

export interface ActionProgress {
  attempts: number;
  elapsedMs: number;
}

export interface SignedActionHookOptions {
  logger?: Pick<Logger, 'error'>;
  /** Where the hook mines, when not on the page (the forum's worker pool). */
  worker?: Pick<ActionPowWorkerClient, 'computePowViaWorker'>;
}

export const NO_ACTION_PROGRESS: ActionProgress = { attempts: 0, elapsedMs: 0 };

/** The signing options of the client's profile; a client without them submits no actions. */
export function useSignedActionOptions(): SignedActionOptions {
  const profile = useClientProfile();
  if (!profile.signedActions) throw new Error(`The ${profile.name} client submits no signed actions`);
  return profile.signedActions;
}

export interface ActionRunner {
  busy: boolean;
  error: string | null;
  progress: ActionProgress;
  onProgress(progress: MiningProgress): void;
  /**
   * Runs `body`; on a throw logs and records the message (or `fallback`)
   * and resolves to `failed(message)`.
   */
  run<T>(tag: string, fallback: string, body: () => Promise<T>, failed: (message: string) => T): Promise<T>;
  /** Records an error without running (the feed's "Not connected to node"). */
  fail(message: string): void;
}

export function useActionRunner(logger: Pick<Logger, 'error'> | undefined): ActionRunner {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<ActionProgress>(NO_ACTION_PROGRESS);
  const loggerRef = useRef(logger);
  loggerRef.current = logger;

  const onProgress = useCallback((p: MiningProgress) => setProgress({ attempts: p.attempts, elapsedMs: p.elapsedMs }), []);

  const run = useCallback(
    async <T>(tag: string, fallback: string, body: () => Promise<T>, failed: (message: string) => T): Promise<T> => {
      setBusy(true);
      setError(null);
      setProgress(NO_ACTION_PROGRESS);
      try {
        return await body();
      } catch (caught) {
        const message = actionErrorText(caught, fallback);
        setError(message);
        // The message only: parameters and signatures stay out of logs.
        (loggerRef.current ?? console).error(`[${tag}] ${fallback}:`, message);
        return failed(message);
      } finally {
        setBusy(false);
      }
    },
    [],
  );

  const fail = useCallback((message: string) => setError(message), []);

  return { busy, error, progress, onProgress, run, fail };
}
