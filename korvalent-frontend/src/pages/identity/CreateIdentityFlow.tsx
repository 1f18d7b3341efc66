// Making a browser identity: a key pair, then the identity proof of work,
// then the record handed to `onSave`. Cancel and errors lead back to the
// start with the key pair dropped.
import type { ReactNode } from 'react';

import { AddressDisplay } from '../../components/AddressDisplay';
import { PowProgress } from '../../components/PowProgress';
import type { StoredIdentity } from '../../identity/identityStore';
import { bytesToHex } from '../../shared/encoding';
import type { KeypairValue } from '../../hooks/useStoredKeypair';
import type { PowValue } from '../../pow/usePow';
import { IDENTITY_POW_DIFFICULTY } from './options';

export interface CreateIdentityFlowProps {
  keypair: KeypairValue;
  pow: PowValue;
  /** The first step's control (the feed puts generate and import side by side). */
  start?: ReactNode;
  /** Receives the new identity with its proof; the flow is reset by the caller. */
  onSave(identity: StoredIdentity): void;
}

/** The record of a freshly mined identity, stamped now. */
export function newIdentityRecord(keypair: KeypairValue, pow: PowValue): StoredIdentity | null {
  const kp = keypair.keypair;
  if (!kp || !keypair.address || !pow.solution) return null;
  const seed = kp.seed();
  const record: StoredIdentity = {
    address: keypair.address,
    publicKey: bytesToHex(kp.publicKey()),
    seed: bytesToHex(seed),
    createdAt: Math.floor(Date.now() / 1000),
    powSolution: { nonce: pow.solution.nonce, timestamp: pow.solution.timestamp, difficulty: IDENTITY_POW_DIFFICULTY },
  };
  seed.fill(0);
  return record;
}

export function CreateIdentityFlow({ keypair, pow, start, onSave }: CreateIdentityFlowProps): ReactNode {
  const startOver = () => {
    pow.reset();
    keypair.clear();
  };
  const save = () => {
    const record = newIdentityRecord(keypair, pow);
    if (record) onSave(record);
  };

  switch (pow.state) {
    case 'idle':
      if (!keypair.keypair || !keypair.address) {
        return (
          start ?? (
            <button type="button" onClick={keypair.generate}>
              Generate Identity
            </button>
          )
        );
      }
      return (
        <div className="korvalent-create-step">
          <p>Keypair generated! Address preview:</p>
          <AddressDisplay address={keypair.address} chars={12} />
          <button type="button" onClick={() => pow.mine(keypair.keypair!.publicKey(), IDENTITY_POW_DIFFICULTY)}>
            Start Mining PoW
          </button>
        </div>
      );
    case 'initializing':
    case 'mining':
      return (
        <PowProgress
          attempts={pow.attempts}
          elapsedMs={pow.elapsedMs}
          difficulty={IDENTITY_POW_DIFFICULTY}
          onCancel={pow.cancel}
          // A SHA-256 puzzle: the pace of the action proofs says nothing about it.
          lastRate={null}
        />
      );
    case 'complete':
      return (
        <div className="korvalent-create-step">
          <p>Mining complete!</p>
          {keypair.address && <AddressDisplay address={keypair.address} chars={12} />}
          <p>
            Found in {pow.attempts.toLocaleString()} attempts ({(pow.elapsedMs / 1000).toFixed(1)}s)
          </p>
          <button type="button" onClick={save}>
            Save Identity
          </button>
        </div>
      );
    case 'cancelled':
      return (
        <div className="korvalent-create-step">
          <p>Mining was cancelled.</p>
          <button type="button" onClick={startOver}>
            Start Over
          </button>
        </div>
      );
    case 'error':
      return (
        <div className="korvalent-create-step">
          <p className="korvalent-error">An error occurred during mining.</p>
          <button type="button" onClick={startOver}>
            Try Again
          </button>
        </div>
      );
  }
}

export function HowItWorksCard(): ReactNode {
  return (
    <section className="korvalent-card">
      <h3>How It Works</h3>
      <ul>
        <li>A cryptographic keypair is generated in your browser</li>
        <li>Proof-of-work is mined to validate your identity</li>
        <li>Your private key stays on your device</li>
        <li>Your public address (vx1...) is used to identify you</li>
      </ul>
    </section>
  );
}
