// The claim dialog of the forum and the feed: an application text, the
// claim's proof of work with its progress, then the submission.
import { useEffect, useReducer, useState, type ReactNode } from 'react';

import {
  INITIAL_CLAIM_STATE,
  MARKET_TEXTS,
  claimBarPercent,
  claimExpiresText,
  claimReducer,
  claimSponsorshipOffer,
  offerTypeLabel,
  shortSponsor,
  type Signed,
} from '../../sponsorship/market';
import { useClientProfile } from '../../client/profile';
import { errorMessage } from '../../rpc/rpcErrors';
import { useRpc } from '../../providers/RpcProvider';
import { APPLICATION_MAX, MarketModal } from './shared';
import type { SponsorshipOfferSummary } from '../../types/node';

export interface ClaimOfferModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSuccess: () => void;
  offer: SponsorshipOfferSummary | null;
  identity: Signed | null;
}

export function ClaimOfferModal({ isOpen, onClose, onSuccess, offer, identity }: ClaimOfferModalProps): ReactNode {
  const { confirmsClaim } = useClientProfile().sponsorshipMarket;
  const { rpc } = useRpc();
  const [state, dispatch] = useReducer(claimReducer, INITIAL_CLAIM_STATE);
  const [text, setText] = useState('');
  useEffect(() => {
    if (isOpen) {
      dispatch({ type: 'open' });
      setText('');
    }
  }, [isOpen, offer?.offer_id]);
  useEffect(() => {
    if (state.stage === 'closed' && isOpen) onClose();
  }, [state.stage, isOpen, onClose]);
  if (!isOpen || !offer) return null;
  const busy = state.stage === 'mining' || state.stage === 'submitting';
  const required = offer.requirements?.application_required === true;

  const submit = async () => {
    if (!rpc || !identity) return;
    if (required && text.trim() === '') return dispatch({ type: 'failure', message: MARKET_TEXTS.applicationRequired });
    dispatch({ type: 'start' });
    try {
      await claimSponsorshipOffer(rpc, identity, offer, text, {
        onMining: (attempts) => dispatch({ type: 'progress', attempts }),
        onSubmitting: () => dispatch({ type: 'submitting' }),
      });
      onSuccess();
      dispatch({ type: 'success', confirms: confirmsClaim });
    } catch (caught) {
      dispatch({ type: 'failure', message: errorMessage(caught, MARKET_TEXTS.claimFailed) });
    }
  };

  return (
    <MarketModal title="Claim Sponsorship Offer" onClose={onClose} locked={busy}>
      {state.stage === 'confirmed' ? (
        <div>
          <h3>Claim submitted!</h3>
          <p>
            Your request was sent to the sponsor and is now <strong>pending review</strong>. You&apos;ll be able to post, reply, and vote once they
            approve it — the banner updates automatically when that happens.
          </p>
          <button type="button" className="kv-button kv-button-primary" onClick={onClose}>
            Done
          </button>
        </div>
      ) : (
        <>
          <div className="kv-figures kv-claim-figures">
            <span className="kv-muted">Sponsor:</span>
            <span className="kv-mono">{shortSponsor(offer.sponsor_pubkey)}</span>
            <span className="kv-muted">Type:</span>
            <span>{offerTypeLabel(offer.offer_type, 'claim')}</span>
            <span className="kv-muted">Expires:</span>
            <span>{claimExpiresText(offer.expires_at)}</span>
          </div>
          <label className="kv-market-field">
            <span>
              Application <span className="kv-hint">{required ? '(required by sponsor)' : '(optional)'}</span>
            </span>
            <textarea
              rows={4}
              disabled={busy}
              placeholder="Tell the sponsor why you want to join..."
              value={text}
              onChange={(e) => setText(e.target.value.slice(0, APPLICATION_MAX))}
            />
            <span className="kv-hint">{`${text.length}/2000 characters`}</span>
          </label>
          <p className="kv-hint">By claiming, your public key is shared with the sponsor. They decide whether to approve your request.</p>
          {state.stage === 'mining' && (
            <div role="status">
              <p>Mining proof-of-work...</p>
              <div className="kv-claim-bar">
                <div style={{ width: `${claimBarPercent(state.attempts)}%` }} />
              </div>
              <p className="kv-hint">{`${state.attempts} attempts`}</p>
            </div>
          )}
          {state.error && (
            <p className="kv-error-text" role="alert">
              {state.error}
            </p>
          )}
          <div className="kv-market-buttons kv-market-buttons-end">
            <button type="button" className="kv-button" disabled={busy} onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="kv-button kv-button-primary" disabled={busy || !identity} onClick={() => void submit()}>
              {state.stage === 'mining' ? 'Mining...' : state.stage === 'submitting' ? 'Submitting...' : 'Submit Claim'}
            </button>
          </div>
        </>
      )}
    </MarketModal>
  );
}
