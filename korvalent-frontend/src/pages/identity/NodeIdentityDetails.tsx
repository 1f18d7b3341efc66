// The node's identity seen from a standalone forum or feed that reaches
// the node: its address and key, its display name, and where the key lives.
import type { ReactNode } from 'react';

import { DisplayNameCard } from '../../components/DisplayNameCard';
import { Icon } from '../../components/icons';
import { useCopyFeedback } from '../../components/useCopyFeedback';
import type { NodeIdentity } from '../../providers/NodeIdentityProvider';

export interface NodeIdentityDetailsProps {
  identity: NodeIdentity;
  /** The forum offers a copy button for the public key. */
  copyPublicKey?: boolean;
  /** A further line in the "About" card. */
  aboutExtra?: string;
}

function CopyButton({ text }: { text: string }): ReactNode {
  const { copied, copy } = useCopyFeedback('Failed to copy public key:');
  return (
    <button type="button" className="kv-button korvalent-copy-button" title="Copy to clipboard" onClick={() => void copy(text)}>
      <Icon name={copied ? 'check' : 'copy'} size={14} /> {copied ? 'Copied!' : 'Copy'}
    </button>
  );
}

export function NodeIdentityDetails({ identity, copyPublicKey = false, aboutExtra }: NodeIdentityDetailsProps): ReactNode {
  return (
    <>
      <section className="korvalent-card">
        <h2>Your Node Identity</h2>
        <dl>
          <dt>Address</dt>
          <dd>
            <code>{identity.address}</code>
          </dd>
          <dt>Public Key</dt>
          <dd>
            <code>{identity.publicKey}</code>
            {copyPublicKey && <CopyButton text={identity.publicKey} />}
          </dd>
        </dl>
      </section>
      <DisplayNameCard />
      <section className="korvalent-card">
        <h3>About Your Node Identity</h3>
        <p>
          Your identity is managed by your Korvalent node. The private key is stored securely in your node&apos;s data
          directory.
        </p>
        {aboutExtra && <p>{aboutExtra}</p>}
      </section>
    </>
  );
}
