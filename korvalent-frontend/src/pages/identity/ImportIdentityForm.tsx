// Restoring an identity from its 64-hex-digit seed.
import { useId, useState, type FormEvent, type ReactNode } from 'react';

import { bytesToHex, readHexBytes } from '../../shared/encoding';
import type { StoredIdentity } from '../../identity/identityStore';
import { getWasm } from '../../wasm/instance';
import { errorMessage } from '../../rpc/rpcErrors';

export const INVALID_SEED_TEXT = 'Invalid seed: must be 64 hex characters (32 bytes)';

/** The identity of a seed (no proof of work: imported identities carry none). */
export function identityFromSeed(input: string): StoredIdentity {
  const seedHex = input.trim().toLowerCase();
  const seed = /^[0-9a-f]{64}$/.test(seedHex) ? readHexBytes(seedHex, 32) : null;
  if (!seed) throw new Error(INVALID_SEED_TEXT);
  const wasm = getWasm();
  const keypair = wasm.WasmKeypair.fromSeed(seed);
  seed.fill(0);
  try {
    const publicKey = keypair.publicKey();
    return {
      address: wasm.encode_address(publicKey),
      publicKey: bytesToHex(publicKey),
      seed: seedHex,
      createdAt: Math.floor(Date.now() / 1000),
    };
  } finally {
    keypair.free();
  }
}

export interface ImportIdentityFormProps {
  /** Saves the identity; a rejection is shown as an import failure. */
  onImport(identity: StoredIdentity): Promise<void>;
  onCancel(): void;
}

export function ImportIdentityForm({ onImport, onCancel }: ImportIdentityFormProps): ReactNode {
  const [seed, setSeed] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const inputId = useId();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    let identity: StoredIdentity;
    try {
      identity = identityFromSeed(seed);
    } catch (e) {
      const message = errorMessage(e, '');
      setError(message === INVALID_SEED_TEXT ? message : `Failed to import identity: ${message || 'Unknown error'}`);
      return;
    }
    setBusy(true);
    try {
      await onImport(identity);
      setSeed('');
    } catch (e) {
      setError(`Failed to import identity: ${errorMessage(e, 'Unknown error')}`);
    } finally {
      setBusy(false);
    }
  };
  const cancel = () => {
    setSeed('');
    setError(null);
    onCancel();
  };

  return (
    <form className="korvalent-card korvalent-import-form" onSubmit={(e) => void submit(e)}>
      <h3>Import Identity</h3>
      <label htmlFor={inputId}>Enter your 64-character hex seed (private key) to restore an existing identity.</label>
      <input
        id={inputId}
        type="password"
        value={seed}
        placeholder="Enter 64 hex characters (your seed/private key)"
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => setSeed(e.target.value)}
      />
      {error && (
        <p className="korvalent-error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" disabled={seed.trim() === '' || busy}>
        Import
      </button>
      <button type="button" onClick={cancel}>
        Cancel
      </button>
    </form>
  );
}
