// The chat's find-a-sponsor dialog: the first open offers, claimed with a
// note; the chat has no market page of its own.
import { useInfiniteQuery } from '@tanstack/react-query';
import { useEffect, useMemo, useState, type ReactNode } from 'react';

import {
  MARKET_TEXTS,
  claimSponsorshipOffer,
  isHiddenSponsor,
  offerTypeLabel,
  shortSponsor,
  type Signed,
} from '../../sponsorship/market';
import { sponsorshipOffersQuery, useNodeQueryClient } from '../../reads/nodeQueries';
import { errorMessage } from '../../rpc/rpcErrors';
import { notifySponsorshipChanged } from '../../sponsorship/sponsorship';
import { useRpc } from '../../providers/RpcProvider';
import { useLastFailure } from '../../reads/useNodePoll';
import { APPLICATION_MAX, CopyKey, MarketModal } from './shared';
import type { SponsorshipOfferSummary } from '../../types/node';

export interface GetSponsoredModalProps {
  isOpen: boolean;
  onClose: () => void;
  onClaimed: (sponsoredNow: boolean) => void;
  identity: Signed | null;
  notify: (kind: 'success' | 'info', text: string) => void;
}

export function GetSponsoredModal({ isOpen, onClose, onClaimed, identity, notify }: GetSponsoredModalProps): ReactNode {
  const { rpc } = useRpc();
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState('');
  const [running, setRunning] = useState<{ id: string; stage: 'mining' | 'sending' } | null>(null);
  // The market's first page of offers, read again at each opening.
  const query = useInfiniteQuery(sponsorshipOffersQuery(isOpen ? rpc : null, null), useNodeQueryClient());
  const failed = useLastFailure(query);

  useEffect(() => {
    if (!isOpen || !rpc) return;
    setNote('');
    setRunning(null);
    setError(null);
  }, [isOpen, rpc, identity?.publicKey]);

  const first = query.data?.pages[0];
  const own = identity?.publicKey.toLowerCase() ?? '';
  const offers = useMemo(
    () => (first?.offers ?? []).filter((o) => o.sponsor_pubkey.toLowerCase() !== own && !isHiddenSponsor(o.sponsor_pubkey)),
    [first, own],
  );
  const loading = isOpen && rpc !== null && query.isFetching;
  const shownError = error ?? (failed ? errorMessage(failed, 'Failed to load offers') : null);

  if (!isOpen) return null;

  const claim = async (offer: SponsorshipOfferSummary) => {
    if (!rpc || !identity) return;
    setError(null);
    if (offer.requirements?.application_required && note.trim() === '') {
      setError('This sponsor requires an application. Add a short note below first.');
      return;
    }
    setRunning({ id: offer.offer_id, stage: 'mining' });
    try {
      const result = await claimSponsorshipOffer(rpc, identity, offer, note, {
        signFailure: 'Failed to sign the claim. Check your identity and try again.',
        onSubmitting: () => setRunning({ id: offer.offer_id, stage: 'sending' }),
      });
      const approved = result.status === 'approved';
      notify(approved ? 'success' : 'info', approved ? 'You are now sponsored! You can post, reply, and react.' : 'Claim submitted. The sponsor will review your request.');
      if (approved) notifySponsorshipChanged();
      onClaimed(approved);
      setRunning(null);
      onClose();
    } catch (caught) {
      setError(errorMessage(caught, MARKET_TEXTS.claimFailed));
      setRunning(null);
    }
  };

  return (
    <MarketModal title="Find a Sponsor" onClose={onClose} locked={running !== null}>
      <p>
        An existing member must sponsor your identity before you can post, reply, or react. Claim an open offer below, or share your public key with
        someone who can sponsor you.
      </p>
      {identity && (
        <div>
          <span className="kv-muted">Your public key</span> <CopyKey value={identity.publicKey} />
        </div>
      )}
      <label className="kv-market-field kv-market-field-spaced">
        <span>Application note (required by some sponsors)</span>
        <textarea
          rows={3}
          placeholder="Tell the sponsor why you want to join..."
          value={note}
          onChange={(e) => setNote(e.target.value.slice(0, APPLICATION_MAX))}
        />
      </label>
      {shownError && (
        <p className="kv-error-text" role="alert">
          {shownError}
        </p>
      )}
      {loading && <p className="kv-muted">Loading offers...</p>}
      {!loading && offers.length === 0 && !shownError && (
        <p className="kv-empty">No open sponsorship offers right now. Share your public key with an existing member and ask them to create an offer or invite.</p>
      )}
      {offers.map((o) => (
        <div key={o.offer_id} className="kv-row">
          <span className="kv-grow">
            <span className="kv-mono">{shortSponsor(o.sponsor_pubkey, '…')}</span>
            <br />
            <span className="kv-hint">
              {`${offerTypeLabel(o.offer_type, 'list')} · ${o.slots_remaining}/${o.slots_total} slots`}
              {o.auto_approve === true ? ' · instant' : ''}
            </span>
          </span>
          <button
            type="button"
            className="kv-button kv-button-primary"
            disabled={running !== null || o.slots_remaining <= 0}
            onClick={() => void claim(o)}
          >
            {o.slots_remaining <= 0 ? 'Full' : running?.id === o.offer_id ? (running.stage === 'mining' ? 'Mining…' : 'Claiming…') : 'Claim'}
          </button>
        </div>
      ))}
    </MarketModal>
  );
}
