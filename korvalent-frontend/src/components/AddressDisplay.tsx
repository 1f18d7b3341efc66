// An address shortened to its ends, with its full form as tooltip and a
// copy button that confirms the copy for two seconds.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { Icon } from './icons';

export const COPY_FEEDBACK_MS = 2_000;

export interface AddressDisplayProps {
  address: string;
  /** Characters kept at each end (default 6). */
  chars?: number;
  showCopy?: boolean;
  className?: string;
}

export function shortenAddress(address: string, chars = 6): string {
  if (address.length <= 2 * chars + 3) return address;
  return `${address.slice(0, chars)}...${address.slice(-chars)}`;
}

export function AddressDisplay({ address, chars = 6, showCopy = true, className }: AddressDisplayProps): ReactNode {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const copy = async (): Promise<void> => {
    try {
      await navigator.clipboard.writeText(address);
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPY_FEEDBACK_MS);
    } catch (error) {
      console.error('Failed to copy address:', error);
    }
  };

  return (
    <span className={['korvalent-address', className].filter(Boolean).join(' ')}>
      <span className="korvalent-address-text" title={address}>
        {shortenAddress(address, chars)}
      </span>
      {showCopy && (
        <button
          type="button"
          className="kv-icon-button korvalent-address-copy"
          title={copied ? 'Copied!' : 'Copy address'}
          aria-label={copied ? 'Address copied' : 'Copy address'}
          onClick={() => void copy()}
        >
          {/* Drawn, not a glyph: the suite's fonts need not carry one for "copy". */}
          <Icon name={copied ? 'check' : 'copy'} size={14} />
        </button>
      )}
    </span>
  );
}
