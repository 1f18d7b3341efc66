// The way out when an identity cannot be used (its password forgotten, its
// file damaged): archive it and create a new one, asked once before.
import { useState } from 'react';

export function StartFresh({
  label,
  disabled = false,
  className = 'link-button',
  onStartFresh,
}: {
  label: string;
  disabled?: boolean;
  /** The offer's look: a link below a form by default. */
  className?: string;
  onStartFresh: () => void;
}) {
  const [confirmShown, setConfirmShown] = useState(false);
  if (!confirmShown) {
    return (
      <button type="button" className={className} disabled={disabled} onClick={() => setConfirmShown(true)}>
        {label}
      </button>
    );
  }
  return (
    <div className="reset-confirm">
      <p>
        Your current identity will be archived (not deleted) and you'll create a new one. Anything tied to the old
        identity stays with it.
      </p>
      <div className="button-row">
        <button type="button" className="btn btn-primary" onClick={onStartFresh}>
          Yes, start fresh
        </button>
        <button type="button" className="btn" onClick={() => setConfirmShown(false)}>
          Cancel
        </button>
      </div>
    </div>
  );
}
