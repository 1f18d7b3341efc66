// The create-offer dialog of the forum and the feed: type, slots, expiry,
// application flag and minimum difficulty, each field clamped on leaving it.
import { useEffect, useState, type ReactNode } from 'react';

import {
  DEFAULT_OFFER_FORM,
  MARKET_TEXTS,
  OFFER_DAYS,
  OFFER_DIFFICULTY,
  OFFER_SLOTS,
  clampField,
  createSponsorshipOffer,
  difficultyHint,
  offerFormError,
  type OfferForm,
  type Signed,
} from '../../sponsorship/market';
import { useClientProfile } from '../../client/profile';
import { errorMessage } from '../../rpc/rpcErrors';
import { useRpc } from '../../providers/RpcProvider';
import { MarketModal } from './shared';

export interface CreateOfferModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSuccess: () => void;
  identity: Signed | null;
}

export function CreateOfferModal({ isOpen, onClose, onSuccess, identity }: CreateOfferModalProps): ReactNode {
  const market = useClientProfile().sponsorshipMarket;
  const { rpc, connected } = useRpc();
  const [form, setForm] = useState<OfferForm>(DEFAULT_OFFER_FORM);
  const [inputs, setInputs] = useState({ slots: '1', days: '7', difficulty: '8' });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!isOpen) return;
    setForm(DEFAULT_OFFER_FORM);
    setInputs({ slots: '1', days: '7', difficulty: '8' });
    setError(null);
  }, [isOpen]);
  if (!isOpen) return null;

  const submit = async () => {
    setError(null);
    const { texts } = market;
    if (!rpc || !connected) return texts.notConnected ? setError(texts.notConnected) : undefined;
    if (!identity) return texts.noIdentity ? setError(texts.noIdentity) : undefined;
    const rangeError = offerFormError(form);
    if (rangeError) return setError(rangeError);
    setBusy(true);
    try {
      await createSponsorshipOffer(rpc, identity, form, market);
      onSuccess();
      onClose();
    } catch (caught) {
      setError(errorMessage(caught, MARKET_TEXTS.createFailed));
    } finally {
      setBusy(false);
    }
  };

  const number = (key: 'slots' | 'days' | 'difficulty', label: string, hint: string, range: typeof OFFER_SLOTS | typeof OFFER_DAYS | typeof OFFER_DIFFICULTY, field: keyof OfferForm) => (
    <label className="kv-market-field">
      <span>{label}</span>
      <input
        type="number"
        min={range.min}
        max={range.max}
        value={inputs[key]}
        disabled={busy}
        onChange={(e) => setInputs({ ...inputs, [key]: e.target.value })}
        onBlur={(e) => {
          const value = clampField(e.target.value, range);
          setInputs({ ...inputs, [key]: String(value) });
          setForm({ ...form, [field]: value });
        }}
      />
      <span className="kv-hint">{hint}</span>
    </label>
  );

  return (
    <MarketModal title="Create Sponsorship Offer" onClose={onClose} locked={busy}>
      <form
        className="kv-offer-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <fieldset disabled={busy}>
          <legend>Offer Type</legend>
          <label>
            <input type="radio" name="offer-type" checked={form.offerType === 'probationary'} onChange={() => setForm({ ...form, offerType: 'probationary' })} />{' '}
            <strong>Probationary (recommended)</strong> — <span className="kv-hint">New member has a 180-day trial. Reduced consequences for you if they misbehave.</span>
          </label>
          <label>
            <input type="radio" name="offer-type" checked={form.offerType === 'open'} onChange={() => setForm({ ...form, offerType: 'open' })} /> <strong>Open</strong> —{' '}
            <span className="kv-hint">Full sponsorship. You bear full consequence responsibility.</span>
          </label>
        </fieldset>
        {number('slots', 'Number of Slots', 'How many users can claim this offer (1-10)', OFFER_SLOTS, 'slots')}
        {number('days', 'Expires After (days)', 'Offer will be removed after this period (1-365 days)', OFFER_DAYS, 'expiresDays')}
        <label>
          <input
            type="checkbox"
            disabled={busy}
            checked={form.applicationRequired}
            onChange={(e) => setForm({ ...form, applicationRequired: e.target.checked })}
          />{' '}
          Require application text from claimants
        </label>
        {number('difficulty', 'Minimum PoW Difficulty', difficultyHint(market), OFFER_DIFFICULTY, 'minPowDifficulty')}
        <p className="kv-warn kv-hint">
          Note: You are responsible for the behavior of people you sponsor. If a sponsored identity is flagged for spam, you may receive a penalty.
        </p>
        {error && (
          <p className="kv-error-text" role="alert">
            {error}
          </p>
        )}
        <div className="kv-market-buttons kv-market-buttons-end">
          <button type="button" className="kv-button" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="kv-button kv-button-primary" disabled={busy}>
            {busy ? 'Creating...' : 'Create Offer'}
          </button>
        </div>
      </form>
    </MarketModal>
  );
}
