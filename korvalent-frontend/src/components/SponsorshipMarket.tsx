// The sponsorship market's views: offer cards, the claim and create
// dialogs, the status view, the "/sponsorship" page of the forum and the
// feed, and the chat's find-a-sponsor dialog.
import { useEffect, useReducer, useRef, useState, type ReactNode } from 'react';

import { useDisplayName } from '../hooks/useUserProfile';
import { useMySponsorshipOffers, useSponsorshipOffers } from '../hooks/useSponsorshipMarket';
import {
  DEFAULT_OFFER_FORM,
  HIDDEN_ONBOARDING_SPONSORS,
  INITIAL_CLAIM_STATE,
  MARKET_TEXTS,
  OFFER_DAYS,
  OFFER_DIFFICULTY,
  OFFER_SLOTS,
  approveSponsorshipClaim,
  canClaim,
  cancelSponsorshipOffer,
  claimBarPercent,
  claimExpiresText,
  claimReducer,
  claimSponsorshipOffer,
  clampField,
  createSponsorshipOffer,
  difficultyHint,
  formatTimeRemaining,
  isHiddenSponsor,
  listSponsorshipOffers,
  offerFormError,
  offerTypeLabel,
  rejectSponsorshipClaim,
  shortSponsor,
  type OfferForm,
  type Signed,
  type SponsorshipOfferDetail,
  type SponsorshipOfferSummary,
} from '../lib/market';
import { notifySponsorshipChanged, type PendingClaimInfo, type SponsorshipDetail, type SponsorshipState } from '../lib/sponsorship';
import { useRpc } from '../providers/RpcProvider';
import { useCopyFeedback } from './useCopyFeedback';
import { useDialogFocus } from './useDialogFocus';
import { errorMessage } from '../lib/rpcErrors';

type Client = 'forum' | 'feed';
const messageOf = (error: unknown, fallback: string) => (errorMessage(error, fallback));

function CopyKey({ value }: { value: string }): ReactNode {
  const { copied, copy } = useCopyFeedback('Failed to copy the public key:');
  return (
    <span style={{ display: 'inline-flex', gap: 8, alignItems: 'center', minWidth: 0 }}>
      <code className="kv-mono" style={{ wordBreak: 'break-all' }}>
        {value}
      </code>
      <button type="button" className="kv-button" onClick={() => void copy(value)}>
        {copied ? 'Copied' : 'Copy'}
      </button>
    </span>
  );
}

function Modal({ title, onClose, locked, children }: { title: string; onClose: () => void; locked: boolean; children: ReactNode }): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  const close = () => !locked && onClose();
  useDialogFocus(true, box, { onEscape: close });
  return (
    <div className="kv-backdrop kv-root" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div ref={box} className="kv-modal" role="dialog" aria-modal="true" aria-label={title} style={{ maxWidth: 520 }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
          <h2 style={{ margin: 0 }}>{title}</h2>
          <button type="button" className="kv-icon-button" aria-label="Close" disabled={locked} onClick={close}>
            ✕
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

function SponsorName({ client, sponsorKey }: { client: Client; sponsorKey: string }): ReactNode {
  const name = useDisplayName(client === 'forum' ? sponsorKey : null);
  if (client === 'feed') return <span title={sponsorKey}>{sponsorKey.length <= 16 ? sponsorKey : shortSponsor(sponsorKey)}</span>;
  return <span title={sponsorKey}>{name.loading ? '...' : name.displayName}</span>;
}

// --- Offer card -------------------------------------------------------------

export interface SponsorshipOfferCardProps {
  offer: SponsorshipOfferSummary;
  client?: Client;
  onClaim?: (offer: SponsorshipOfferSummary) => void;
  onCancel?: (offerId: string) => void;
  onViewClaims?: (offerId: string) => void;
  pendingClaimsCount?: number;
  isOwner?: boolean;
  claimDisabled?: boolean;
}

export function SponsorshipOfferCard({
  offer,
  client = 'forum',
  onClaim,
  onCancel,
  onViewClaims,
  pendingClaimsCount = 0,
  isOwner = false,
  claimDisabled = false,
}: SponsorshipOfferCardProps): ReactNode {
  const now = Math.floor(Date.now() / 1000);
  const expired = offer.expires_at < now;
  const minPow = offer.requirements?.min_pow_difficulty ?? 0;
  return (
    <div className="kv-panel" style={{ marginBottom: 8 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8 }}>
        <strong>
          Sponsor: <SponsorName client={client} sponsorKey={offer.sponsor_pubkey} />
        </strong>
        <span className="kv-count">{offerTypeLabel(offer.offer_type, 'card')}</span>
      </div>
      <div className="kv-figures" style={{ margin: '8px 0' }}>
        <span className="kv-muted">Slots:</span>
        <span>{`${offer.slots_remaining} of ${offer.slots_total} remaining`}</span>
        <span className="kv-muted">Expires:</span>
        <span>{formatTimeRemaining(offer.expires_at, now)}</span>
        {offer.requirements?.application_required && (
          <>
            <span className="kv-muted">Requirements:</span>
            <span>Application required</span>
          </>
        )}
        {minPow > 0 && (
          <>
            <span className="kv-muted">Min PoW:</span>
            <span>{minPow}</span>
          </>
        )}
        {isOwner && pendingClaimsCount > 0 && (
          <>
            <span className="kv-muted">Pending claims:</span>
            <span>{pendingClaimsCount}</span>
          </>
        )}
      </div>
      <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }}>
        {canClaim(offer, isOwner, Boolean(onClaim), now) && !expired && (
          <button type="button" className="kv-button kv-button-primary" disabled={claimDisabled} onClick={() => onClaim?.(offer)}>
            Claim This Offer
          </button>
        )}
        {isOwner && pendingClaimsCount > 0 && onViewClaims && (
          <button type="button" className="kv-button" onClick={() => onViewClaims(offer.offer_id)}>
            {`View Claims (${pendingClaimsCount})`}
          </button>
        )}
        {isOwner && onCancel && (
          <button type="button" className="kv-button kv-button-danger" onClick={() => onCancel(offer.offer_id)}>
            Cancel Offer
          </button>
        )}
        {expired && <span className="kv-muted">Expired</span>}
        {!expired && offer.slots_remaining <= 0 && !isOwner && <span className="kv-muted">Fully claimed</span>}
      </div>
    </div>
  );
}

// --- Claim dialog -----------------------------------------------------------

export interface ClaimOfferModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSuccess: () => void;
  offer: SponsorshipOfferSummary | null;
  client: Client;
  identity: Signed | null;
}

export const APPLICATION_MAX = 2000;

export function ClaimOfferModal({ isOpen, onClose, onSuccess, offer, client, identity }: ClaimOfferModalProps): ReactNode {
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
      dispatch({ type: 'success', client });
    } catch (caught) {
      dispatch({ type: 'failure', message: messageOf(caught, MARKET_TEXTS.claimFailed) });
    }
  };

  return (
    <Modal title="Claim Sponsorship Offer" onClose={onClose} locked={busy}>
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
          <div className="kv-figures" style={{ margin: '12px 0' }}>
            <span className="kv-muted">Sponsor:</span>
            <span className="kv-mono">{shortSponsor(offer.sponsor_pubkey)}</span>
            <span className="kv-muted">Type:</span>
            <span>{offerTypeLabel(offer.offer_type, 'claim')}</span>
            <span className="kv-muted">Expires:</span>
            <span>{claimExpiresText(offer.expires_at)}</span>
          </div>
          <label style={{ display: 'grid', gap: 4 }}>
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
              <div style={{ height: 6, background: 'var(--kv-field)', borderRadius: 3, overflow: 'hidden' }}>
                <div style={{ height: '100%', width: `${claimBarPercent(state.attempts)}%`, background: 'var(--kv-accent)' }} />
              </div>
              <p className="kv-hint">{`${state.attempts} attempts`}</p>
            </div>
          )}
          {state.error && (
            <p className="kv-error-text" role="alert">
              {state.error}
            </p>
          )}
          <div style={{ display: 'flex', gap: 8, justifyContent: 'flex-end' }}>
            <button type="button" className="kv-button" disabled={busy} onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="kv-button kv-button-primary" disabled={busy || !identity} onClick={() => void submit()}>
              {state.stage === 'mining' ? 'Mining...' : state.stage === 'submitting' ? 'Submitting...' : 'Submit Claim'}
            </button>
          </div>
        </>
      )}
    </Modal>
  );
}

// --- Create dialog ----------------------------------------------------------

export interface CreateOfferModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSuccess: () => void;
  client: Client;
  identity: Signed | null;
}

export function CreateOfferModal({ isOpen, onClose, onSuccess, client, identity }: CreateOfferModalProps): ReactNode {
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
    if (!rpc || !connected) return client === 'forum' ? setError('Not connected to node - please wait for connection') : undefined;
    if (!identity) return client === 'forum' ? setError('No identity loaded') : undefined;
    const rangeError = offerFormError(form);
    if (rangeError) return setError(rangeError);
    setBusy(true);
    try {
      await createSponsorshipOffer(rpc, identity, form, client);
      onSuccess();
      onClose();
    } catch (caught) {
      setError(messageOf(caught, MARKET_TEXTS.createFailed));
    } finally {
      setBusy(false);
    }
  };

  const number = (key: 'slots' | 'days' | 'difficulty', label: string, hint: string, range: typeof OFFER_SLOTS | typeof OFFER_DAYS | typeof OFFER_DIFFICULTY, field: keyof OfferForm) => (
    <label style={{ display: 'grid', gap: 4 }}>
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
    <Modal title="Create Sponsorship Offer" onClose={onClose} locked={busy}>
      <form
        style={{ display: 'grid', gap: 12, marginTop: 12 }}
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <fieldset style={{ border: 'none', padding: 0, display: 'grid', gap: 6 }} disabled={busy}>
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
        {number('difficulty', 'Minimum PoW Difficulty', difficultyHint(client), OFFER_DIFFICULTY, 'minPowDifficulty')}
        <p className="kv-warn kv-hint">
          Note: You are responsible for the behavior of people you sponsor. If a sponsored identity is flagged for spam, you may receive a penalty.
        </p>
        {error && (
          <p className="kv-error-text" role="alert">
            {error}
          </p>
        )}
        <div style={{ display: 'flex', gap: 8, justifyContent: 'flex-end' }}>
          <button type="button" className="kv-button" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="kv-button kv-button-primary" disabled={busy}>
            {busy ? 'Creating...' : 'Create Offer'}
          </button>
        </div>
      </form>
    </Modal>
  );
}

// --- Status view ------------------------------------------------------------

export interface SponsorshipStatusProps {
  publicKey: string | null;
  isSponsored: SponsorshipState;
  sponsorPubkey: string | null;
  detail: SponsorshipDetail | null;
}

export function SponsorshipStatus({ publicKey, isSponsored, sponsorPubkey, detail }: SponsorshipStatusProps): ReactNode {
  if (!publicKey) return <p className="kv-muted">No identity loaded.</p>;
  if (isSponsored) {
    return (
      <div className="kv-panel">
        <h3>Sponsorship Status</h3>
        <div className="kv-figures">
          <span className="kv-muted">Status:</span>
          <span className="kv-ok">Active</span>
          {sponsorPubkey && (
            <>
              <span className="kv-muted">Sponsored by:</span>
              <span className="kv-mono">{shortSponsor(sponsorPubkey)}</span>
            </>
          )}
          {detail?.isGenesis && (
            <>
              <span className="kv-muted">Type:</span>
              <span>Genesis identity</span>
            </>
          )}
          {detail?.probationary && (
            <>
              <span className="kv-muted">Probation:</span>
              <span>Active (180-day trial)</span>
            </>
          )}
          {detail?.isUnderPenalty && (
            <>
              <span className="kv-muted">Penalty:</span>
              <span className="kv-bad">Under penalty</span>
            </>
          )}
          <span className="kv-muted">Depth:</span>
          <span>{detail?.depth ?? 0}</span>
          {detail?.createdAt ? (
            <>
              <span className="kv-muted">Since:</span>
              <span>{new Date(detail.createdAt * 1000).toLocaleDateString()}</span>
            </>
          ) : null}
        </div>
      </div>
    );
  }
  return (
    <div className="kv-panel">
      <div className="kv-figures">
        <span className="kv-muted">Status:</span>
        <span className="kv-warn">Not sponsored</span>
      </div>
      <p>Your public key (share this with potential sponsors):</p>
      <CopyKey value={publicKey} />
      <p className="kv-hint">
        Share this with an existing member who can sponsor you, or browse the &quot;Find a Sponsor&quot; tab to claim an open offer.
      </p>
    </div>
  );
}

// --- The page ---------------------------------------------------------------

export interface SponsorshipPageProps {
  client: Client;
  identity: Signed | null;
  isSponsored: SponsorshipState;
  sponsorPubkey: string | null;
  detail: SponsorshipDetail | null;
  pendingClaim: PendingClaimInfo | null;
  /** Re-checks the sponsorship state (the feed does it after a claim). */
  recheck?: () => void;
  /** The feed's "Create Invite Link" action. */
  onCreateInvite?: () => void;
  /** Asks before cancelling and rejecting (default: window.confirm). */
  confirm?: (text: string) => boolean;
}

type Tab = 'find' | 'my-offers' | 'status';
const TAB_LABELS: Record<Client, Record<Tab, [string, string | undefined]>> = {
  forum: {
    find: ['Get Sponsored', 'Browse and claim sponsorship offers from other users'],
    'my-offers': ['Sponsor Others', 'Manage offers you created and review pending applications'],
    status: ['My Status', 'View your current sponsorship status'],
  },
  feed: { find: ['Find a Sponsor', undefined], 'my-offers': ['My Offers', undefined], status: ['My Status', undefined] },
};

function EmptyState({ title, text }: { title: string | null; text: string }): ReactNode {
  return (
    <div className="kv-empty">
      {title && <strong>{title}</strong>}
      <p>{text}</p>
    </div>
  );
}

function ClaimantName({ client, claimant }: { client: Client; claimant: string }): ReactNode {
  const name = useDisplayName(client === 'forum' ? claimant : null);
  const short = `${claimant.slice(0, 16)}...`;
  return <span title={claimant}>{client === 'forum' && name.isResolved ? name.displayName : short}</span>;
}

export function SponsorshipPage({
  client,
  identity,
  isSponsored,
  sponsorPubkey,
  detail,
  pendingClaim,
  recheck,
  onCreateInvite,
  confirm = (t) => window.confirm(t),
}: SponsorshipPageProps): ReactNode {
  const { rpc } = useRpc();
  const [tab, setTab] = useState<Tab>(() => (isSponsored === true ? 'my-offers' : 'find'));
  const publicOffers = useSponsorshipOffers({ hideSponsors: client === 'forum' ? HIDDEN_ONBOARDING_SPONSORS : null });
  const mine = useMySponsorshipOffers(identity);
  const [claiming, setClaiming] = useState<SponsorshipOfferSummary | null>(null);
  const [creating, setCreating] = useState(false);
  const [claims, setClaims] = useState<SponsorshipOfferDetail | null>(null);
  const [detailLoading, setDetailLoading] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);

  const switchTab = (next: Tab) => {
    setTab(next);
    setClaims(null);
  };

  const visible = publicOffers.offers.filter(
    (o) => o.sponsor_pubkey !== identity?.publicKey && (client === 'forum' || !isHiddenSponsor(o.sponsor_pubkey)),
  );

  const viewClaims = async (offerId: string) => {
    setDetailLoading(true);
    const loaded = await mine.getOfferDetail(offerId);
    setDetailLoading(false);
    if (loaded) setClaims(loaded);
  };

  // Each decision shows its failure in the view; nothing changes otherwise.
  const act = async (fallback: string, body: () => Promise<void>) => {
    if (!rpc || !identity) return;
    setActionError(null);
    try {
      await body();
    } catch (caught) {
      const message = messageOf(caught, fallback);
      console.error('[Sponsorship]', fallback, message);
      setActionError(message);
    }
  };
  const cancel = (offerId: string) => {
    if (!confirm(MARKET_TEXTS.cancelConfirm)) return;
    void act(MARKET_TEXTS.cancelFailed, async () => {
      await cancelSponsorshipOffer(rpc!, identity!, offerId);
      await mine.refresh();
      setClaims(null);
    });
  };
  const decideClaim = (approve: boolean, claimant: string) => {
    if (!claims) return;
    if (!approve && !confirm(MARKET_TEXTS.rejectConfirm)) return;
    const offerId = claims.offer_id;
    void act(approve ? MARKET_TEXTS.approveFailed : MARKET_TEXTS.rejectFailed, async () => {
      await (approve ? approveSponsorshipClaim : rejectSponsorshipClaim)(rpc!, identity!, offerId, claimant);
      await viewClaims(offerId);
      await mine.refresh();
    });
  };

  const pending = mine.totalPendingClaims;
  const tabs: Tab[] = ['find', 'my-offers', 'status'];

  return (
    <div className="kv-root" style={{ maxWidth: 860, margin: '0 auto', padding: 16 }}>
      <h1>Sponsorship</h1>
      <div className="kv-tabs" role="tablist">
        {tabs.map((t) => {
          const [label, tooltip] = TAB_LABELS[client][t];
          return (
            <button key={t} type="button" role="tab" className="kv-tab" aria-selected={tab === t} title={tooltip} onClick={() => switchTab(t)}>
              {label}
              {t === 'my-offers' && pending > 0 && (
                <span className="kv-count" title={client === 'forum' ? `${pending} pending application${pending === 1 ? '' : 's'} to review` : undefined}>
                  {pending}
                </span>
              )}
            </button>
          );
        })}
      </div>

      {actionError && (
        <p className="kv-error-text" role="alert">
          {actionError}{' '}
          <button type="button" className="kv-button" onClick={() => setActionError(null)}>
            Dismiss
          </button>
        </p>
      )}

      {tab === 'find' && (
        <section>
          {pendingClaim && (
            <div className="kv-panel kv-warn" style={{ marginBottom: 12 }}>
              <strong>You have a pending claim.</strong>{' '}
              {client === 'forum' ? (
                <>
                  Your application to <SponsorName client="forum" sponsorKey={pendingClaim.sponsorPubkey} /> is awaiting review. You can still browse
                  other offers.
                </>
              ) : (
                <>Your application to sponsor {pendingClaim.sponsorPubkey.slice(0, 8)}... is awaiting review. You can still browse other offers.</>
              )}
            </div>
          )}
          <div style={{ display: 'flex', justifyContent: 'space-between', gap: 12, alignItems: 'center' }}>
            <p className="kv-muted">
              {client === 'forum'
                ? 'Browse open sponsorship offers from existing members and apply to get sponsored. Once sponsored, you can create content on the network.'
                : 'Browse open sponsorship offers from existing members. Claim an offer to request sponsorship.'}
            </p>
            <button type="button" className="kv-button" disabled={publicOffers.isLoading} onClick={() => void publicOffers.refresh()}>
              Refresh
            </button>
          </div>
          <div className="kv-panel" style={{ marginBottom: 12 }}>
            <strong>How Sponsorship Works</strong>
            <ol>
              <li>Browse open offers below and claim one that fits</li>
              <li>Your claim is sent to the sponsor for review</li>
              <li>The sponsor approves or rejects your request</li>
              <li>Once approved, your identity is recorded on-chain and you can post</li>
            </ol>
            {identity && (
              <div>
                Your public key: <CopyKey value={identity.publicKey} />
              </div>
            )}
          </div>
          {publicOffers.error && <p className="kv-error-text">{publicOffers.error}</p>}
          {publicOffers.isLoading && visible.length === 0 && <p className="kv-muted">Loading offers...</p>}
          {!publicOffers.isLoading && !publicOffers.error && visible.length === 0 && (
            <EmptyState
              title={client === 'forum' ? 'No open offers to claim' : null}
              text={
                client === 'forum'
                  ? 'There are no sponsorship offers available right now. Check back later, or share your public key with an existing member who can sponsor you directly.'
                  : 'No sponsorship offers available right now. Check back later, or share your public key with an existing member.'
              }
            />
          )}
          {visible.map((o) => (
            <SponsorshipOfferCard
              key={o.offer_id}
              offer={o}
              client={client}
              onClaim={setClaiming}
              claimDisabled={client === 'forum' ? pendingClaim !== null : pendingClaim?.offerId === o.offer_id}
            />
          ))}
          {publicOffers.hasMore && (
            <button type="button" className="kv-button" disabled={publicOffers.isLoading} onClick={() => void publicOffers.loadMore()}>
              {publicOffers.isLoading ? 'Loading...' : 'Load More'}
            </button>
          )}
        </section>
      )}

      {tab === 'my-offers' && (
        <section>
          {client === 'forum' && mine.detailError && (
            <p className="kv-error-text" role="alert">
              {MARKET_TEXTS.detailFailed}{' '}
              <button type="button" className="kv-button" onClick={mine.clearDetailError}>
                Dismiss
              </button>
            </p>
          )}
          {claims ? (
            <div>
              <button type="button" className="kv-button" onClick={() => setClaims(null)}>
                ← Back to My Offers
              </button>
              <h2>Offer Claims</h2>
              <div className="kv-figures">
                <span className="kv-muted">Offer ID:</span>
                <span className="kv-mono">{claims.offer_id}</span>
                <span className="kv-muted">Type:</span>
                <span>{offerTypeLabel(claims.offer_type, 'card')}</span>
                <span className="kv-muted">Slots:</span>
                <span>{`${claims.slots_remaining} of ${claims.slots_total} remaining`}</span>
              </div>
              {detailLoading && <p className="kv-muted">Updating...</p>}
              {(claims.pending_claims ?? []).length === 0 ? (
                <p className="kv-empty">No pending claims for this offer.</p>
              ) : (
                (claims.pending_claims ?? []).map((c) => (
                  <div key={c.claimant_pubkey} className="kv-panel" style={{ marginTop: 8 }}>
                    <div className="kv-figures">
                      <span className="kv-muted">Claimant:</span>
                      <ClaimantName client={client} claimant={c.claimant_pubkey} />
                      <span className="kv-muted">Claimed:</span>
                      <span>{new Date(c.claimed_at * 1000).toLocaleString()}</span>
                      {c.application_text && (
                        <>
                          <span className="kv-muted">Application:</span>
                          <span style={{ whiteSpace: 'pre-wrap' }}>{c.application_text}</span>
                        </>
                      )}
                    </div>
                    <div style={{ display: 'flex', gap: 8, marginTop: 8 }}>
                      <button type="button" className="kv-button kv-button-primary" onClick={() => decideClaim(true, c.claimant_pubkey)}>
                        Approve
                      </button>
                      <button type="button" className="kv-button kv-button-danger" onClick={() => decideClaim(false, c.claimant_pubkey)}>
                        Reject
                      </button>
                    </div>
                  </div>
                ))
              )}
            </div>
          ) : (
            <>
              <div style={{ display: 'flex', justifyContent: 'space-between', gap: 12, alignItems: 'center' }}>
                <p className="kv-muted">
                  {client === 'forum'
                    ? 'Create offers to sponsor new users. Review and approve applications from people who want to join the network.'
                    : 'Create and manage your sponsorship offers. Approve or reject claims from applicants.'}
                </p>
                <span style={{ display: 'flex', gap: 8 }}>
                  <button type="button" className="kv-button" onClick={() => void mine.refresh()}>
                    Refresh
                  </button>
                  {client === 'feed' && onCreateInvite && (
                    <button type="button" className="kv-button" onClick={onCreateInvite}>
                      Create Invite Link
                    </button>
                  )}
                  <button type="button" className="kv-button kv-button-primary" onClick={() => setCreating(true)}>
                    Create Offer
                  </button>
                </span>
              </div>
              {mine.error && <p className="kv-error-text">{mine.error}</p>}
              {mine.isLoading && mine.offers.length === 0 && <p className="kv-muted">Loading your offers...</p>}
              {!mine.isLoading && !mine.error && mine.offers.length === 0 && (
                <EmptyState
                  title={client === 'forum' ? 'No offers created yet' : null}
                  text={
                    client === 'forum'
                      ? "You haven't created any sponsorship offers. Create one to help new users join the network."
                      : "You haven't created any sponsorship offers yet. Create one to help new users join the network."
                  }
                />
              )}
              {identity &&
                mine.offers.map((o) => (
                  <SponsorshipOfferCard
                    key={o.offer_id}
                    client={client}
                    isOwner
                    offer={{
                      offer_id: o.offer_id,
                      sponsor_pubkey: identity.publicKey,
                      offer_type: o.offer_type,
                      slots_total: o.slots_total,
                      slots_remaining: o.slots_total - o.slots_claimed,
                      expires_at: o.expires_at,
                      requirements: { min_pow_difficulty: 0, application_required: false },
                    }}
                    pendingClaimsCount={o.slots_pending}
                    onViewClaims={(id) => void viewClaims(id)}
                    onCancel={cancel}
                  />
                ))}
            </>
          )}
        </section>
      )}

      {tab === 'status' && (
        <SponsorshipStatus publicKey={identity?.publicKey ?? null} isSponsored={isSponsored} sponsorPubkey={sponsorPubkey} detail={detail} />
      )}

      <ClaimOfferModal
        isOpen={claiming !== null}
        offer={claiming}
        client={client}
        identity={identity}
        onClose={() => setClaiming(null)}
        onSuccess={() => {
          void publicOffers.refresh();
          if (client === 'feed') recheck?.();
        }}
      />
      <CreateOfferModal isOpen={creating} client={client} identity={identity} onClose={() => setCreating(false)} onSuccess={() => void mine.refresh()} />
    </div>
  );
}

// --- The chat's find-a-sponsor dialog ---------------------------------------

export interface GetSponsoredModalProps {
  isOpen: boolean;
  onClose: () => void;
  onClaimed: (sponsoredNow: boolean) => void;
  identity: Signed | null;
  notify: (kind: 'success' | 'info', text: string) => void;
}

export function GetSponsoredModal({ isOpen, onClose, onClaimed, identity, notify }: GetSponsoredModalProps): ReactNode {
  const { rpc } = useRpc();
  const [offers, setOffers] = useState<SponsorshipOfferSummary[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState('');
  const [running, setRunning] = useState<{ id: string; stage: 'mining' | 'sending' } | null>(null);

  useEffect(() => {
    if (!isOpen || !rpc) return;
    setNote('');
    setRunning(null);
    setError(null);
    setLoading(true);
    let live = true;
    const own = identity?.publicKey.toLowerCase() ?? '';
    listSponsorshipOffers(rpc, 0, 20)
      .then((r) => live && setOffers((r.offers ?? []).filter((o) => o.sponsor_pubkey.toLowerCase() !== own && !isHiddenSponsor(o.sponsor_pubkey))))
      .catch((e: unknown) => live && setError(messageOf(e, 'Failed to load offers')))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [isOpen, rpc, identity?.publicKey]);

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
      setError(messageOf(caught, MARKET_TEXTS.claimFailed));
      setRunning(null);
    }
  };

  return (
    <Modal title="Find a Sponsor" onClose={onClose} locked={running !== null}>
      <p>
        An existing member must sponsor your identity before you can post, reply, or react. Claim an open offer below, or share your public key with
        someone who can sponsor you.
      </p>
      {identity && (
        <div>
          <span className="kv-muted">Your public key</span> <CopyKey value={identity.publicKey} />
        </div>
      )}
      <label style={{ display: 'grid', gap: 4, marginTop: 8 }}>
        <span>Application note (required by some sponsors)</span>
        <textarea
          rows={3}
          placeholder="Tell the sponsor why you want to join..."
          value={note}
          onChange={(e) => setNote(e.target.value.slice(0, APPLICATION_MAX))}
        />
      </label>
      {error && (
        <p className="kv-error-text" role="alert">
          {error}
        </p>
      )}
      {loading && <p className="kv-muted">Loading offers...</p>}
      {!loading && offers.length === 0 && !error && (
        <p className="kv-empty">No open sponsorship offers right now. Share your public key with an existing member and ask them to create an offer or invite.</p>
      )}
      {offers.map((o) => (
        <div key={o.offer_id} className="kv-row">
          <span className="kv-grow">
            <span className="kv-mono">{shortSponsor(o.sponsor_pubkey, '…')}</span>
            <br />
            <span className="kv-hint">
              {`${offerTypeLabel(o.offer_type, 'chat')} · ${o.slots_remaining}/${o.slots_total} slots`}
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
    </Modal>
  );
}
