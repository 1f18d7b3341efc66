// "Create Invite Link": an offer approved without review, handed out as a
// link whose fragment carries the token. The dialog shows the link until it
// closes; every opening starts from one use.
import { useEffect, useState, type ReactNode } from 'react';

import { clampInviteUses, createInviteLink, inviteUsesText, INVITE_TEXTS } from '../../sponsorship/inviteLinks';
import type { Signed } from '../../sponsorship/market';
import { errorMessage } from '../../rpc/rpcErrors';
import { useRpc } from '../../providers/RpcProvider';
import { useCopyFeedback } from '../useCopyFeedback';
import { MarketModal } from './shared';

export interface CreateInviteLinkModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** After the offer exists (the page reloads its own offers). */
  onSuccess: () => void;
  identity: Signed | null;
  /** The invite page's address; the runtime's by default. */
  baseUrl?: string;
}

export function CreateInviteLinkModal({ isOpen, onClose, onSuccess, identity, baseUrl }: CreateInviteLinkModalProps): ReactNode {
  const { rpc } = useRpc();
  const [uses, setUses] = useState('1');
  const [error, setError] = useState<string | null>(null);
  const [link, setLink] = useState<{ url: string; uses: number } | null>(null);
  const [busy, setBusy] = useState(false);
  const { copied, copy } = useCopyFeedback('[InviteLink] Copy failed:');

  useEffect(() => {
    if (!isOpen) return;
    setUses('1');
    setError(null);
    setLink(null);
  }, [isOpen]);

  if (!isOpen) return null;

  const create = async () => {
    if (!rpc || !identity || busy) return;
    setError(null);
    const count = clampInviteUses(uses);
    setBusy(true);
    try {
      const created = await createInviteLink(rpc, identity, count, baseUrl);
      onSuccess();
      setLink({ url: created.url, uses: count });
    } catch (caught) {
      setError(errorMessage(caught, INVITE_TEXTS.createFailed));
    } finally {
      setBusy(false);
    }
  };

  return (
    <MarketModal title="Create Invite Link" onClose={onClose} locked={busy}>
      {link ? (
        <div className="kv-offer-form">
          <p>
            Send this to someone you want to bring in. {inviteUsesText(link.uses)}
          </p>
          <div className="kv-invite-link">
            <code className="kv-mono" aria-label="Invite link">
              {link.url}
            </code>
            <button type="button" className="kv-button" onClick={() => void copy(link.url)}>
              {copied ? 'Copied' : 'Copy'}
            </button>
          </div>
          <p className="kv-hint">
            When they open the link they&apos;ll get the app, paste the code, and land in the network already connected to you.
          </p>
          <div className="kv-market-buttons kv-market-buttons-end">
            <button type="button" className="kv-button kv-button-primary" onClick={onClose}>
              Done
            </button>
          </div>
        </div>
      ) : (
        <form
          className="kv-offer-form"
          onSubmit={(e) => {
            e.preventDefault();
            void create();
          }}
        >
          <p>
            An invite link lets someone join instantly {'\u2014'} no waiting for approval. They become part of your sponsorship
            tree, so only invite people you trust.
          </p>
          <label className="kv-market-field">
            <span>Number of Uses</span>
            <input
              type="number"
              min={1}
              max={10}
              value={uses}
              disabled={busy}
              onChange={(e) => setUses(e.target.value)}
              onBlur={(e) => setUses(String(clampInviteUses(e.target.value)))}
            />
            <span className="kv-hint">How many people can join with this link (1-10)</span>
          </label>
          <p className="kv-warn kv-hint">
            Note: People who join through your link are sponsored by you immediately. You are responsible for their behavior on
            the network.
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
              {busy ? 'Creating...' : 'Create Invite Link'}
            </button>
          </div>
        </form>
      )}
    </MarketModal>
  );
}
