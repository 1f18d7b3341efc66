// The dialog that creates a public space: the name is mined over with the
// space-creation proof of work, and the signed text carries the proof's
// own timestamp, so the node checks one time for the whole action.
import {
  ActionType,
  errorMessage,
  PowProgress,
  bytesToHex,
  getDifficulty,
  solutionToRpcParams,
  sponsorshipRefusal,
  useDialogFocus,
  useSpaceCreationPow,
  useSponsorship,
  useToast,
  utf8Bytes,
  type ActionSigner,
  type PowRpcParams,
} from 'korvalent-frontend';
import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { feedPowWorker, useFeedSigned } from '../hooks/feedSigner';
import { useFeedCalls } from '../hooks/nodeReads';
import { logger } from '../lib/logger';
import type { SpaceCreationParams } from '../lib/nodeCalls';
import { feedProfile } from '../profile';

export const MAX_SPACE_NAME = 64;
export const NO_NAME = 'Please enter a space name';
export const NO_IDENTITY = 'No identity available';

/** The text the creator signs: "space:" + name + ":" + the proof's timestamp in seconds. */
export function spaceSignText(name: string, timestamp: number): string {
  return `space:${name}:${timestamp}`;
}

/** Signs with the proof's timestamp and builds the node call's parameters. */
export async function spaceCreationParams(
  name: string,
  creatorHex: string,
  proof: PowRpcParams,
  signer: ActionSigner,
): Promise<SpaceCreationParams> {
  const signature = await signer.sign(utf8Bytes(spaceSignText(name, proof.timestamp)));
  if (!signature) throw new Error('Failed to sign');
  return {
    name,
    creator_id: creatorHex,
    // A number, as the node reads every proof's nonce.
    pow_nonce: proof.pow_nonce,
    pow_difficulty: proof.pow_difficulty,
    pow_nonce_space: proof.pow_nonce_space,
    pow_hash: proof.pow_hash,
    signature: bytesToHex(signature),
    timestamp: proof.timestamp,
  };
}

export interface CreateSpaceModalProps {
  onClose(): void;
  onCreated?(spaceId: string): void;
}

export function CreateSpaceModal({ onClose, onCreated }: CreateSpaceModalProps): ReactNode {
  const calls = useFeedCalls();
  const signed = useFeedSigned();
  const { isSponsored } = useSponsorship();
  const toast = useToast();
  const navigate = useNavigate();
  const pow = useSpaceCreationPow({ worker: feedPowWorker, logger });
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const titleId = useId();
  useDialogFocus(true, dialog, { onEscape: busy ? undefined : onClose });
  useEffect(() => input.current?.focus(), []);

  const create = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy) return;
    const trimmed = name.trim();
    setError(null);
    if (!trimmed) {
      setError(NO_NAME);
      return;
    }
    if (!signed || !calls) {
      setError(NO_IDENTITY);
      return;
    }
    const refused = sponsorshipRefusal(feedProfile.sponsorGate, 'createSpace', isSponsored);
    if (refused) {
      setError(refused);
      return;
    }
    setBusy(true);
    try {
      const solution = await pow.mineSpaceCreation(trimmed, signed.publicKeyBytes);
      const params = await spaceCreationParams(trimmed, signed.publicKey, solutionToRpcParams(solution), signed.signer);
      const result = await calls.createSpace(params);
      if (result?.success !== true || !result.space_id) throw new Error('Space creation failed');
      toast.success(`Space "${trimmed}" created!`);
      onCreated?.(result.space_id);
      navigate(`/space/${result.space_id}`);
      onClose();
    } catch (caught) {
      const message = errorMessage(caught, 'Failed to create space');
      // A cancel shows as the cancel it was, not as an error notice.
      if (/cancelled/i.test(message)) setError('Mining cancelled.');
      else {
        setError(message);
        toast.error(message);
      }
    } finally {
      pow.reset();
      setBusy(false);
    }
  };

  return (
    <div
      className="kv-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget && !busy) onClose();
      }}
    >
      <div ref={dialog} className="kv-modal feed-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>Create a Space</h2>
        <p className="kv-hint">Public spaces are visible to everyone. Creating one requires a small proof-of-work.</p>
        <form onSubmit={(e) => void create(e)} noValidate>
          <input
            ref={input}
            className="kv-input feed-field"
            type="text"
            placeholder="Space name"
            aria-label="Space name"
            maxLength={MAX_SPACE_NAME}
            value={name}
            disabled={busy}
            onChange={(e) => setName(e.target.value)}
          />
          {error && (
            <p className="kv-error-text" role="alert">
              {error}
            </p>
          )}
          {pow.state === 'mining' ? (
            <PowProgress
              attempts={pow.progress.attempts}
              elapsedMs={pow.progress.elapsedMs}
              difficulty={getDifficulty(ActionType.SpaceCreation)}
              onCancel={pow.cancel}
            />
          ) : (
            <div className="feed-dialog-actions">
              <button type="button" className="kv-button" onClick={onClose} disabled={busy}>
                Cancel
              </button>
              <button type="submit" className="kv-button kv-button-primary" disabled={busy || !name.trim()}>
                {busy ? 'Creating…' : 'Create'}
              </button>
            </div>
          )}
        </form>
      </div>
    </div>
  );
}
