// Where the feed's identity page takes a sponsorship invite: a field that
// is filled from a "#invite=" link or by pasting, checked as it changes,
// and redeemed by a view the invite feature supplies once the identity
// exists. Without that feature the page shows no field.
import { useCallback, useEffect, useId, useMemo, useState, type ComponentType, type ReactNode } from 'react';

import { parseInviteInput, type InviteTokenPayload } from '../../sponsorship/invite';

export interface InviteFieldProps {
  value: string;
  onChange(value: string): void;
  /** null while empty; else whether the text parses as an invite. */
  valid: boolean | null;
}

export interface InviteRedemptionProps {
  /** What the user pasted or the link carried. */
  input: string;
  invite: InviteTokenPayload;
  /** Called when redemption has ended, whatever its outcome. */
  onDone(): void;
}

/** The invite feature's pieces for the identity page. */
export interface IdentityInviteSlot {
  Redemption: ComponentType<InviteRedemptionProps>;
  /** Replaces the page's own field. */
  Field?: ComponentType<InviteFieldProps>;
}

export const INVITE_FRAGMENT_PREFIX = '#invite=';

export function InviteField({ value, onChange, valid }: InviteFieldProps): ReactNode {
  const inputId = useId();
  return (
    <section className="korvalent-card korvalent-invite-field">
      <h3>Have an invite code or link?</h3>
      <p id={`${inputId}-help`}>
        If a friend sent you an invite, paste the link or code here (optional). You&apos;ll be connected to them
        automatically once your identity is ready.
      </p>
      <input
        id={inputId}
        type="text"
        value={value}
        placeholder="Paste invite link or code"
        aria-describedby={`${inputId}-help`}
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
      />
      {valid === false && (
        <p className="korvalent-error">
          That invite code doesn&apos;t look right {'\u2014'} double-check you copied the whole link or code.
        </p>
      )}
      {valid === true && (
        <p className="korvalent-success">
          Invite looks good {'\u2014'} it will be redeemed as soon as your identity is created.
        </p>
      )}
    </section>
  );
}

function parsed(text: string): InviteTokenPayload | null {
  try {
    return parseInviteInput(text);
  } catch {
    return null;
  }
}

export interface InviteFieldState {
  value: string;
  setValue(value: string): void;
  valid: boolean | null;
  /** The invite to redeem, or null (empty or malformed: redemption is skipped). */
  invite: InviteTokenPayload | null;
  clear(): void;
}

/**
 * The field's text; when `enabled`, a "#invite=" fragment in the page's
 * address fills it once and is taken out of the address.
 */
export function useInviteField(enabled: boolean): InviteFieldState {
  const [value, setValue] = useState('');
  useEffect(() => {
    if (!enabled) return;
    const { hash, pathname, search } = window.location;
    if (!hash.startsWith(INVITE_FRAGMENT_PREFIX)) return;
    const token = hash.slice(INVITE_FRAGMENT_PREFIX.length);
    let decoded = token;
    try {
      decoded = decodeURIComponent(token);
    } catch {
      // Not percent-encoded: the token as it stands.
    }
    setValue(decoded);
    window.history.replaceState(window.history.state, '', `${pathname}${search}`);
  }, [enabled]);
  const invite = useMemo(() => (value.trim() === '' ? null : parsed(value)), [value]);
  const valid = value.trim() === '' ? null : invite !== null;
  const clear = useCallback(() => setValue(''), []);
  return { value, setValue, valid, invite, clear };
}
