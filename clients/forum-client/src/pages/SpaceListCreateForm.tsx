// Creating a public space: the name is mined over (space-creation proof of
// work, in the page's worker pool), then signed with the node identity
// together with the creator and the work's time, and sent once.
import {
  ActionType,
  bytesToHex,
  cancelMining,
  computePowViaWorker,
  errorMessage,
  getDifficulty,
  PowProgress,
  readHexBytes,
  useSpaceCreationPow,
  utf8Bytes,
  type ActionPowWorkerClient,
} from 'korvalent-frontend';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';

import { useCreateSpace } from '../hooks/nodeActions';
import { logger } from '../lib/logger';
import { useNodeSigned } from '../lib/nodeSigner';
import '../styles/spaces.css';

const PAGE_WORKERS: ActionPowWorkerClient = { computePowViaWorker, cancelMining };

export const NOT_SPONSORED_TEXT =
  'Your identity needs to be sponsored before you can create content. Ask an existing member to sponsor you.';

/** The text the node identity signs for a new space. */
export function spaceCreationText(name: string, creatorHex: string, timestamp: number): string {
  return `create_space:${name}:${creatorHex}:${timestamp}`;
}

export interface CreateSpaceFormProps {
  onCancel(): void;
  onCreated(spaceId: string): void;
}

export function CreateSpaceForm({ onCancel, onCreated }: CreateSpaceFormProps): ReactNode {
  const createSpace = useCreateSpace();
  const signed = useNodeSigned();
  const pow = useSpaceCreationPow({ worker: PAGE_WORKERS, logger });
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  // Each attempt has a number; a cancel moves it on, so that a solution
  // that arrives after the cancel is never submitted.
  const attempt = useRef(0);
  const section = useRef<HTMLElement>(null);

  // Leaving the page stops the work, and a solution that still arrives is
  // not submitted: no space is created for a form that is gone.
  const { cancel } = pow;
  useEffect(
    () => () => {
      attempt.current += 1;
      cancel();
    },
    [cancel],
  );

  // Each stage has its own height (the progress is the tallest); keep the
  // whole form, with its cancel button, in view.
  useEffect(() => {
    section.current?.scrollIntoView?.({ block: 'nearest' });
  }, [pow.state]);

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!signed || !createSpace || !name.trim() || creating) return;
    const authorKey = readHexBytes(signed.publicKey, 32);
    if (!authorKey) return;
    const mine = ++attempt.current;
    setError(null);
    setCreating(true);
    try {
      await pow.mineSpaceCreation(name, authorKey);
    } catch (caught) {
      if (mine !== attempt.current) return;
      const message = errorMessage(caught, 'Mining failed');
      if (!message.includes('cancelled')) setError(message);
      setCreating(false);
      return;
    }
    if (mine !== attempt.current) return;
    try {
      const proof = pow.getRpcParams();
      if (!proof) throw new Error('Failed to get PoW params');
      const signature = await signed.signer.sign(utf8Bytes(spaceCreationText(name, signed.publicKey, proof.timestamp)));
      if (!signature) throw new Error('Failed to sign space creation request');
      const result = await createSpace({
        name,
        creator_id: signed.publicKey,
        ...proof,
        signature: bytesToHex(signature),
      });
      pow.reset();
      if (result?.success && result.space_id) {
        setName('');
        onCreated(result.space_id);
      } else {
        setError('Space creation failed');
      }
    } catch (caught) {
      const message = errorMessage(caught, 'Space creation failed');
      setError(message.includes('not sponsored') ? NOT_SPONSORED_TEXT : message);
      pow.reset();
    } finally {
      if (mine === attempt.current) setCreating(false);
    }
  };

  const cancelMiningRun = () => {
    attempt.current += 1;
    pow.cancel();
    setCreating(false);
  };

  const tryAgain = () => {
    pow.reset();
    setError(null);
  };

  let body: ReactNode;
  if (pow.state === 'mining') {
    body = (
      <PowProgress
        attempts={pow.progress.attempts}
        elapsedMs={pow.progress.elapsedMs}
        difficulty={getDifficulty(ActionType.SpaceCreation)}
        onCancel={cancelMiningRun}
        variant="indeterminate-near-end"
      />
    );
  } else if (pow.state === 'complete') {
    body = (
      <p className="kv-loading spaces-create-status" role="status">
        <span className="kv-spinner" aria-hidden="true" /> Mining complete! Creating space...
      </p>
    );
  } else if (pow.state === 'cancelled' || pow.state === 'error') {
    body = (
      <div className="spaces-create-status" role="status">
        <p>{pow.state === 'cancelled' ? 'Mining was cancelled.' : 'Mining failed.'}</p>
        {pow.state === 'error' && error && <p className="kv-error-text">{error}</p>}
        <button type="button" className="kv-button" onClick={tryAgain}>
          Try Again
        </button>
      </div>
    );
  } else {
    body = (
      <form onSubmit={submit} className="spaces-create-form">
        <label htmlFor="spaces-create-name">Space Name</label>
        <input
          id="spaces-create-name"
          className="kv-input spaces-input"
          value={name}
          autoFocus
          placeholder="e.g., General Discussion"
          onChange={(e) => setName(e.target.value)}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? 'spaces-create-error' : undefined}
        />
        {error && (
          <p id="spaces-create-error" className="kv-error-text" role="alert">
            {error}
          </p>
        )}
        <div className="kv-actions">
          <button type="submit" className="kv-button kv-button-primary" disabled={!name.trim() || creating}>
            Create Space
          </button>
          <button type="button" className="kv-button" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </form>
    );
  }

  return (
    <section ref={section} className="kv-panel spaces-create" aria-labelledby="spaces-create-title">
      <h2 id="spaces-create-title">Create New Space</h2>
      <p className="forum-muted">
        Creating a space requires proof-of-work to prevent spam. This may take a few seconds.
      </p>
      {body}
    </section>
  );
}
