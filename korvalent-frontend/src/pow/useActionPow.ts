// The page-level miner for one view: state, progress and the solution of
// the current run, mined in the page's pool of workers (every client the
// same way) unless a view names another miner.
import { useCallback, useRef, useState } from 'react';

import {
  ActionType,
  createChallenge,
  getConfig,
  getDifficulty,
  solutionToRpcParams,
  type MiningProgress,
  type PoWSolution,
  type PowRpcParams,
} from './actionPow';
import { pagePowMiner, type ActionPowWorkerClient } from './actionPowWorker';
import { utf8Bytes } from '../shared/encoding';
import { requireReachableNode } from '../rpc/nodeReachability';
import type { Logger } from '../shared/logger';
import { errorMessage } from '../rpc/rpcErrors';

export type MiningState = 'idle' | 'mining' | 'complete' | 'error' | 'cancelled';

export interface ActionPowOptions {
  /** Where to mine; the page's pool by default. */
  worker?: ActionPowWorkerClient;
  logger?: Pick<Logger, 'info' | 'warn'>;
}

export interface ActionPowValue {
  state: MiningState;
  progress: MiningProgress;
  solution: PoWSolution | null;
  error: string | null;
  /** `timestamp`: the action's time in whole seconds when it was taken before mining (else now). */
  mine(actionType: ActionType, content: Uint8Array, authorKey: Uint8Array, testnet?: boolean, timestamp?: number): Promise<PoWSolution>;
  cancel(): void;
  reset(): void;
  getRpcParams(): PowRpcParams | null;
}

const NO_PROGRESS: MiningProgress = { attempts: 0, elapsedMs: 0, hashRate: 0 };

export function useActionPow(options: ActionPowOptions = {}): ActionPowValue {
  const [state, setState] = useState<MiningState>('idle');
  const [progress, setProgress] = useState<MiningProgress>(NO_PROGRESS);
  const [solution, setSolution] = useState<PoWSolution | null>(null);
  const [error, setError] = useState<string | null>(null);
  const cancelledRef = useRef(false);
  const requestIdRef = useRef<string | null>(null);
  const solutionRef = useRef<PoWSolution | null>(null);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  const mine = useCallback(
    async (actionType: ActionType, content: Uint8Array, authorKey: Uint8Array, testnet = true, timestamp?: number): Promise<PoWSolution> => {
      const { logger } = optionsRef.current;
      const worker = optionsRef.current.worker ?? pagePowMiner;
      const log = logger ?? console;
      // A cancel from here on counts, also one while the node is asked.
      cancelledRef.current = false;
      // A node that cannot be reached fails the send before the mining view shows.
      try {
        await requireReachableNode();
      } catch (caught) {
        setError(errorMessage(caught, 'Mining failed'));
        setState('error');
        throw caught;
      }
      setState('mining');
      setSolution(null);
      solutionRef.current = null;
      setError(null);
      setProgress(NO_PROGRESS);
      const isCancelled = () => cancelledRef.current;
      const onProgress = (p: MiningProgress) => {
        setProgress(p);
        if (p.attempts % 1000 === 0) log.info(`[ActionPow] ${p.attempts} attempts`);
      };
      try {
        const challenge = await createChallenge(actionType, content, authorKey, getDifficulty(actionType, testnet), timestamp);
        const config = getConfig(testnet);
        const run = worker.computePowViaWorker(challenge, config, onProgress, isCancelled);
        requestIdRef.current = run.id;
        const found = await run.promise;
        solutionRef.current = found;
        setSolution(found);
        setState('complete');
        return found;
      } catch (caught) {
        const message = errorMessage(caught, 'Mining failed');
        setError(message);
        setState(message.includes('cancelled') ? 'cancelled' : 'error');
        log.warn('[ActionPow] Mining ended:', message);
        throw caught instanceof Error ? caught : new Error(message);
      }
    },
    [],
  );

  const cancel = useCallback(() => {
    cancelledRef.current = true;
    setState('cancelled');
    const id = requestIdRef.current;
    if (id) (optionsRef.current.worker ?? pagePowMiner).cancelMining(id);
    requestIdRef.current = null;
  }, []);

  const reset = useCallback(() => {
    cancelledRef.current = false;
    requestIdRef.current = null;
    solutionRef.current = null;
    setState('idle');
    setSolution(null);
    setError(null);
    setProgress(NO_PROGRESS);
  }, []);

  const getRpcParams = useCallback(() => (solutionRef.current ? solutionToRpcParams(solutionRef.current) : null), []);

  return { state, progress, solution, error, mine, cancel, reset, getRpcParams };
}

type Shorthand<K extends string> = ActionPowValue & Record<K, (text: string, authorKey: Uint8Array, timestamp?: number) => Promise<PoWSolution>>;

function withText<K extends string>(pow: ActionPowValue, name: K, type: ActionType): Shorthand<K> {
  const run = (text: string, authorKey: Uint8Array, timestamp?: number) => pow.mine(type, utf8Bytes(text), authorKey, true, timestamp);
  return { ...pow, [name]: run } as Shorthand<K>;
}

export const usePostPow = (options?: ActionPowOptions) => withText(useActionPow(options), 'minePost', ActionType.Post);
export const useReplyPow = (options?: ActionPowOptions) => withText(useActionPow(options), 'mineReply', ActionType.Reply);
export const useSpaceCreationPow = (options?: ActionPowOptions) =>
  withText(useActionPow(options), 'mineSpaceCreation', ActionType.SpaceCreation);
export const useChannelCreationPow = (options?: ActionPowOptions) =>
  withText(useActionPow(options), 'mineChannelCreation', ActionType.SpaceCreation);
