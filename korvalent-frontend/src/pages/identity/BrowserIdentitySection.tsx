// The browser identity of a standalone client: replace one from an older
// version, show and delete a valid one, or create (and, in the feed,
// import) a new one.
import { useState, type ReactNode } from 'react';

import { BackupPromptModal } from '../../components/BackupPromptModal';
import { DeleteConfirmModal } from '../../components/DeleteConfirmModal';
import { DisplayNameCard } from '../../components/DisplayNameCard';
import { IdentityCard } from '../../components/IdentityCard';
import { usePow } from '../../pow/usePow';
import { useKeypair } from '../../hooks/useStoredKeypair';
import type { StoredIdentity } from '../../identity/identityStore';
import { useIdentityContext } from '../../providers/IdentityProvider';
import { CreateIdentityFlow, HowItWorksCard } from './CreateIdentityFlow';
import { ImportIdentityForm } from './ImportIdentityForm';
import type { BrowserIdentityOptions } from './options';

export const DELETE_CONFIRM_TEXT = 'Are you sure you want to delete your identity? This cannot be undone.';
export const DELETE_LOCKED_CONFIRM_TEXT =
  'Delete the locked identity? Without its backup seed it can never be recovered, on this device or any other.';
const SAVE_FAILED_TEXT = 'Failed to save identity.';

export interface BrowserIdentitySectionProps {
  options: BrowserIdentityOptions;
  /** A created identity was saved. */
  afterCreate(): void;
  /** An imported identity was saved (feed). */
  afterImport?(): void;
  /** Shown above the creation steps (the feed's invite field). */
  inviteField?: ReactNode;
}

export function BrowserIdentitySection({ options, afterCreate, afterImport, inviteField }: BrowserIdentitySectionProps): ReactNode {
  const { identity, hasValidIdentity, setIdentity, clearIdentity, lockedIdentity } = useIdentityContext();
  const keypair = useKeypair();
  const pow = usePow({ batched: options.batchedPow });
  const [pending, setPending] = useState<StoredIdentity | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);

  const save = async (record: StoredIdentity) => {
    setSaveFailed(false);
    if (!(await setIdentity(record))) {
      setSaveFailed(true);
      return;
    }
    pow.reset();
    keypair.clear();
    afterCreate();
  };
  const onMined = (record: StoredIdentity) => {
    if (options.importAndBackup) setPending(record);
    else void save(record);
  };
  const closeBackup = () => {
    const record = pending;
    setPending(null);
    if (record) void save(record);
  };
  const importIdentity = async (record: StoredIdentity) => {
    if (!(await setIdentity(record))) throw new Error(SAVE_FAILED_TEXT);
    setImporting(false);
    afterImport?.();
  };
  const deleteWithConfirm = () => {
    if (window.confirm(DELETE_CONFIRM_TEXT)) clearIdentity();
  };

  const importForm = importing && (
    <ImportIdentityForm onImport={importIdentity} onCancel={() => setImporting(false)} />
  );

  // Kept as it is until the user chooses: where its key is, or with its
  // backup seed, the identity opens again.
  if (lockedIdentity) {
    return (
      <section className="korvalent-card korvalent-identity-locked">
        <h2>Identity Locked</h2>
        <p>
          The identity stored in this browser cannot be unlocked with this device&apos;s key. It has been kept
          unchanged: it still opens where its key is, or from its backup seed.
        </p>
        <p>
          Locked address: <code>{lockedIdentity.address}</code>
        </p>
        {options.importAndBackup &&
          (importForm || (
            <button type="button" onClick={() => setImporting(true)}>
              Restore from Backup Seed
            </button>
          ))}
        <button
          type="button"
          className="korvalent-danger"
          onClick={() => window.confirm(DELETE_LOCKED_CONFIRM_TEXT) && clearIdentity()}
        >
          Delete Locked Identity &amp; Create New
        </button>
      </section>
    );
  }

  if (identity && !identity.seed) {
    return (
      <section className="korvalent-card korvalent-identity-upgrade">
        <h2>Identity Upgrade Required</h2>
        <p>
          Your existing identity was created with an older version and cannot sign RPC requests. You need to create a
          new identity to use the app.
        </p>
        <p>
          Your old address: <code>{identity.address}</code>
        </p>
        <button type="button" onClick={clearIdentity}>
          Delete Old Identity &amp; Create New
        </button>
      </section>
    );
  }

  if (identity && hasValidIdentity) {
    return (
      <>
        <section className="korvalent-card">
          <h2>Your Identity</h2>
          <IdentityCard identity={identity} />
          <button
            type="button"
            className="korvalent-danger"
            onClick={options.deleteWithModal ? () => setDeleting(true) : deleteWithConfirm}
          >
            Delete Identity
          </button>
        </section>
        {options.displayNameCard && <DisplayNameCard />}
        {options.importAndBackup && (
          <section className="korvalent-card">
            <h3>Replace with Existing Identity?</h3>
            {importForm || (
              <button type="button" onClick={() => setImporting(true)}>
                Import Identity
              </button>
            )}
          </section>
        )}
        <section className="korvalent-card">
          <h3>About Your Identity</h3>
          <p>Your identity is stored locally in this browser. The private key never leaves your device.</p>
          <p>{options.aboutLastLine}</p>
        </section>
        {options.deleteWithModal && (
          <DeleteConfirmModal
            isOpen={deleting}
            address={identity.address}
            onClose={() => setDeleting(false)}
            onConfirm={() => {
              setDeleting(false);
              clearIdentity();
            }}
          />
        )}
      </>
    );
  }

  const start = options.importAndBackup ? (
    <div className="korvalent-create-choices">
      <button type="button" onClick={keypair.generate}>
        Generate New Identity
      </button>
      <button type="button" onClick={() => setImporting(true)}>
        Import Existing Identity
      </button>
    </div>
  ) : undefined;

  return (
    <>
      {inviteField}
      <section className="korvalent-card">
        <h2>Create New Identity</h2>
        <p>
          Generate a new cryptographic identity to participate in Korvalent. This process includes mining a
          proof-of-work to prevent spam.
        </p>
        {importForm || <CreateIdentityFlow keypair={keypair} pow={pow} start={start} onSave={onMined} />}
        {saveFailed && (
          <p className="korvalent-error" role="alert">
            {SAVE_FAILED_TEXT}
          </p>
        )}
      </section>
      <HowItWorksCard />
      {options.importAndBackup && (
        <BackupPromptModal
          isOpen={pending !== null}
          onClose={closeBackup}
          seed={pending?.seed ?? ''}
          address={pending?.address ?? ''}
        />
      )}
    </>
  );
}
