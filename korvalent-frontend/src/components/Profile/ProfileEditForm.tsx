// The profile page's form: name, bio and website, the save's progress and
// its failure.
import type { ReactNode } from 'react';

import { ActionType, getDifficulty } from '../../pow/actionPow';
import { PROFILE_BIO_MAX, PROFILE_NAME_MAX } from '../../profile/profile';
import { useClientProfile } from '../../client/profile';
import { PowProgress } from '../PowProgress';
import type { ProfileEditor } from './useProfileEditor';

export function ProfileEditForm({ editor }: { editor: ProfileEditor }): ReactNode {
  const { page } = useClientProfile().memberProfiles;
  const { fields, setFields, formError, step, progress, busyText } = editor;
  return (
    <form
      className="kv-profile-form"
      onSubmit={(e) => {
        e.preventDefault();
        void editor.save();
      }}
    >
      <label>
        Display name
        <input
          className="kv-input"
          maxLength={PROFILE_NAME_MAX}
          value={fields.displayName}
          onChange={(e) => setFields({ ...fields, displayName: e.target.value.slice(0, PROFILE_NAME_MAX) })}
        />
      </label>
      <label>
        Bio
        <textarea
          rows={4}
          maxLength={PROFILE_BIO_MAX}
          placeholder="Tell us about yourself..."
          value={fields.bio}
          onChange={(e) => setFields({ ...fields, bio: e.target.value.slice(0, PROFILE_BIO_MAX) })}
        />
      </label>
      <label>
        Website
        <input type="url" placeholder="https://example.com" value={fields.website} onChange={(e) => setFields({ ...fields, website: e.target.value })} />
      </label>
      {formError && (
        <p className="kv-error-text" role="alert">
          {formError}
        </p>
      )}
      {step === 'mining' && (
        <PowProgress
          attempts={progress.attempts}
          elapsedMs={progress.elapsedMs}
          difficulty={getDifficulty(ActionType.Post)}
          variant={page.powVariant}
          onCancel={editor.cancelMining}
        />
      )}
      {busyText ? (
        <p className="kv-muted" role="status">
          <span className="kv-spinner" aria-hidden="true" /> {busyText}
        </p>
      ) : (
        <div className="kv-profile-buttons">
          <button type="button" className="kv-button" onClick={editor.cancelEdit}>
            Cancel
          </button>
          <button type="submit" className="kv-button kv-button-primary">
            Save Profile
          </button>
        </div>
      )}
    </form>
  );
}
