// The node identity's display name with an editor: the name shown beside
// the user's posts, or none to show only the address.
import { useState, type ReactNode } from 'react';

import { IDENTITY_NAME_MAX_LENGTH, useIdentityName } from '../hooks/useIdentityName';

export function DisplayNameCard(): ReactNode {
  const { name, loading, saving, error, updateName } = useIdentityName();
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');

  const startEditing = () => {
    setDraft(name ?? '');
    setEditing(true);
  };
  const save = async () => {
    const trimmed = draft.trim();
    if (await updateName(trimmed === '' ? null : trimmed)) setEditing(false);
  };

  return (
    <section className="korvalent-card korvalent-display-name-card">
      <h3>Display Name</h3>
      {loading ? (
        <p>Loading display name...</p>
      ) : editing ? (
        <div className="korvalent-display-name-editor">
          <input
            aria-label="Display name"
            type="text"
            value={draft}
            maxLength={IDENTITY_NAME_MAX_LENGTH}
            placeholder="Enter display name (optional)"
            onChange={(e) => setDraft(e.target.value)}
            disabled={saving}
          />
          <span className="korvalent-display-name-counter">
            {draft.length}/{IDENTITY_NAME_MAX_LENGTH} characters
          </span>
          {error && (
            <p className="korvalent-error" role="alert">
              {error}
            </p>
          )}
          <button type="button" onClick={() => void save()} disabled={saving}>
            {saving ? 'Saving...' : 'Save'}
          </button>
          <button type="button" onClick={() => setEditing(false)} disabled={saving}>
            Cancel
          </button>
        </div>
      ) : (
        <div className="korvalent-display-name-view">
          <span>{name ?? 'No display name set'}</span>
          <button type="button" onClick={startEditing}>
            {name ? 'Edit Name' : 'Set Name'}
          </button>
        </div>
      )}
      <p className="korvalent-hint">
        Your display name appears alongside your posts. Leave blank to show only your address.
      </p>
    </section>
  );
}
