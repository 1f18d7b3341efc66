// Pieces the market's views share: the copyable key, the dialog frame and
// the names of sponsors and claimants.
import { useRef, type ReactNode } from 'react';

import { useDisplayName } from '../../hooks/useUserProfile';
import { shortSponsor } from '../../sponsorship/market';
import { useClientProfile } from '../../client/profile';
import { useCopyFeedback } from '../useCopyFeedback';
import { useDialogFocus } from '../useDialogFocus';
import './sponsorshipMarket.css';

export const APPLICATION_MAX = 2000;

export function CopyKey({ value }: { value: string }): ReactNode {
  const { copied, copy } = useCopyFeedback('Failed to copy the public key:');
  return (
    <span className="kv-copy-key">
      <code className="kv-mono">{value}</code>
      <button type="button" className="kv-button" onClick={() => void copy(value)}>
        {copied ? 'Copied' : 'Copy'}
      </button>
    </span>
  );
}

export function MarketModal({ title, onClose, locked, children }: { title: string; onClose: () => void; locked: boolean; children: ReactNode }): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  const close = () => !locked && onClose();
  useDialogFocus(true, box, { onEscape: close });
  return (
    <div className="kv-backdrop kv-root" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div ref={box} className="kv-modal kv-market-modal" role="dialog" aria-modal="true" aria-label={title}>
        <div className="kv-market-modal-head">
          <h2>{title}</h2>
          <button type="button" className="kv-icon-button" aria-label="Close" disabled={locked} onClick={close}>
            ✕
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

export function SponsorName({ sponsorKey }: { sponsorKey: string }): ReactNode {
  const { showsDisplayNames } = useClientProfile().sponsorshipMarket;
  const name = useDisplayName(showsDisplayNames ? sponsorKey : null);
  if (!showsDisplayNames) return <span title={sponsorKey}>{sponsorKey.length <= 16 ? sponsorKey : shortSponsor(sponsorKey)}</span>;
  return <span title={sponsorKey}>{name.loading ? '...' : name.displayName}</span>;
}

export function ClaimantName({ claimant }: { claimant: string }): ReactNode {
  const { showsDisplayNames } = useClientProfile().sponsorshipMarket;
  const name = useDisplayName(showsDisplayNames ? claimant : null);
  const short = `${claimant.slice(0, 16)}...`;
  return <span title={claimant}>{showsDisplayNames && name.isResolved ? name.displayName : short}</span>;
}
