// Asks the user to keep the seed of a new identity before going on: show,
// copy or download it, then confirm. Escape does not close it, so the
// prompt cannot be waved away by a reflex.
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';

import { useCopyFeedback } from './useCopyFeedback';
import { BACKDROP_STYLE, useDialogFocus } from './useDialogFocus';

export interface BackupPromptModalProps {
  isOpen: boolean;
  onClose(): void;
  seed: string;
  address: string;
}

export function backupFileName(address: string): string {
  return `korvalent-backup-${address.slice(0, 10)}.txt`;
}

/** The backup file's text; `now` stamps the "Generated" line. */
export function backupFileText(address: string, seed: string, now: Date = new Date()): string {
  return [
    'Korvalent Identity Backup',
    '='.repeat(24),
    '',
    `Address: ${address}`,
    `Seed (Private Key): ${seed}`,
    '',
    'IMPORTANT: Keep this file secure and never share your seed with anyone.',
    'Anyone with access to your seed can control your identity.',
    '',
    `Generated: ${now.toISOString()}`,
    '',
  ].join('\n');
}

function downloadText(name: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download has its own copy of the data once the click is handled.
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
}

export function BackupPromptModal({ isOpen, onClose, seed, address }: BackupPromptModalProps): ReactNode {
  const [revealed, setRevealed] = useState(false);
  const [confirmed, setConfirmed] = useState(false);
  const { copied, copy } = useCopyFeedback('Failed to copy seed:');
  const dialog = useRef<HTMLDivElement>(null);
  // No onEscape: the prompt stays until the user confirms.
  useDialogFocus(isOpen, dialog);
  const titleId = useId();
  const seedId = useId();

  useEffect(() => {
    if (!isOpen) {
      setRevealed(false);
      setConfirmed(false);
    }
  }, [isOpen]);

  if (!isOpen) return null;

  return (
    <div className="korvalent-modal-backdrop" style={BACKDROP_STYLE}>
      <div
        ref={dialog}
        className="korvalent-modal korvalent-backup-modal"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <h2 id={titleId}>Backup Your Identity</h2>
        <p>
          Your identity has been created. <strong>Save your backup key now</strong>
          {' - '}if you lose it, you will permanently lose access to your identity.
        </p>
        <label htmlFor={seedId}>Your Backup Key (Seed)</label>
        <div className="korvalent-backup-seed">
          <input
            id={seedId}
            type={revealed ? 'text' : 'password'}
            value={seed}
            readOnly
            autoComplete="off"
            spellCheck={false}
          />
          <button type="button" onClick={() => setRevealed((r) => !r)}>
            {revealed ? 'Hide seed' : 'Show seed'}
          </button>
        </div>
        <p className="korvalent-backup-note">This 64-character key is the only way to recover your identity.</p>
        <div className="korvalent-backup-actions">
          <button type="button" onClick={() => void copy(seed)}>
            {copied ? 'Copied!' : 'Copy to Clipboard'}
          </button>
          <button type="button" onClick={() => downloadText(backupFileName(address), backupFileText(address, seed))}>
            Download Backup File
          </button>
        </div>
        <label className="korvalent-backup-confirm">
          <input type="checkbox" checked={confirmed} onChange={(e) => setConfirmed(e.target.checked)} />
          I have saved my backup key and understand that losing it means permanent loss of my identity
        </label>
        <button type="button" disabled={!confirmed} onClick={onClose}>
          Continue
        </button>
      </div>
    </div>
  );
}
