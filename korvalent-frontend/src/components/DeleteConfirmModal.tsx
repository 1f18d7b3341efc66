// Deleting an identity is final, so the user types DELETE to confirm.
import { useEffect, useId, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';

import { BACKDROP_STYLE, useDialogFocus } from './useDialogFocus';

export interface DeleteConfirmModalProps {
  isOpen: boolean;
  onClose(): void;
  onConfirm(): void;
  address: string;
}

const CONFIRM_WORD = 'DELETE';

export function DeleteConfirmModal({ isOpen, onClose, onConfirm, address }: DeleteConfirmModalProps): ReactNode {
  const [typed, setTyped] = useState('');
  const dialog = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  useDialogFocus(isOpen, dialog, { initial: input, onEscape: onClose });
  const titleId = useId();
  const inputId = useId();

  useEffect(() => {
    if (!isOpen) setTyped('');
  }, [isOpen]);

  if (!isOpen) return null;

  const onBackdropClick = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose();
  };
  const onBackdropKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onClose();
    }
  };
  const confirm = () => {
    if (typed !== CONFIRM_WORD) return;
    setTyped('');
    onConfirm();
  };

  return (
    <div
      className="korvalent-modal-backdrop"
      style={BACKDROP_STYLE}
      role="presentation"
      tabIndex={-1}
      onClick={onBackdropClick}
      onKeyDown={onBackdropKeyDown}
    >
      <div
        ref={dialog}
        className="korvalent-modal korvalent-delete-modal"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <h2 id={titleId}>Delete Identity Permanently?</h2>
        <p>
          <strong>This action cannot be undone.</strong> Your identity and all associated data will be permanently
          deleted. You will not be able to recover your account unless you have a backup of your seed.
        </p>
        <p>Identity to delete:</p>
        <code className="korvalent-delete-address">{address}</code>
        <label htmlFor={inputId}>
          Type <strong>{CONFIRM_WORD}</strong> to confirm deletion:
        </label>
        <input
          ref={input}
          id={inputId}
          type="text"
          value={typed}
          placeholder={CONFIRM_WORD}
          autoComplete="off"
          spellCheck={false}
          autoCorrect="off"
          autoCapitalize="characters"
          onChange={(e) => setTyped(e.target.value.toUpperCase())}
        />
        <div className="korvalent-modal-actions">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="korvalent-danger" disabled={typed !== CONFIRM_WORD} onClick={confirm}>
            Delete Identity
          </button>
        </div>
      </div>
    </div>
  );
}
