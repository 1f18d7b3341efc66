// The "/identity" page. Each layout (the profile's identityPage picks one)
// is a small arrangement of the shared pieces: the managed card of an
// embedded client, the node identity's details, and the browser identity
// section.
import { useEffect, useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate, type To } from 'react-router-dom';

import { useIdentityName } from '../../hooks/useIdentityName';
import { useClientProfile } from '../../client/profile';
import { useNodeModeIdentity, useSignerIdentity } from '../../hooks/clientIdentity';
import { isEmbedded } from '../../shared/embedding';
import type { InviteTokenPayload } from '../../sponsorship/invite';
import { useIdentityContext } from '../../providers/IdentityProvider';
import { useNodeIdentity } from '../../providers/NodeIdentityProvider';
import { useRpc } from '../../providers/RpcProvider';
import { BrowserIdentitySection } from './BrowserIdentitySection';
import { InviteField, useInviteField, type IdentityInviteSlot } from './invite';
import { ManagedIdentityCard } from './ManagedIdentityCard';
import { NodeIdentityDetails } from './NodeIdentityDetails';
import { returnTarget, type BrowserIdentityOptions, type IdentityPageOptions } from './options';

const LOADING_FROM_NODE = 'Loading identity from node...';

/** Leaves the identity page for `to`, replacing its history entry. */
function useLeave(): (to?: To) => void {
  const navigate = useNavigate();
  const location = useLocation();
  return (to?: To) => navigate(to ?? returnTarget(location.state), { replace: true });
}

function NodeHeldEmbedded(): ReactNode {
  const node = useNodeIdentity();
  const { name } = useIdentityName();
  return <ManagedIdentityCard address={node.identity?.address ?? null} displayName={name} />;
}

// The identity is the node's: the browser holds no seed to back up and no
// method deletes a node identity, so this page offers neither.
function NodeHeldStandalone(): ReactNode {
  const node = useNodeIdentity();
  let body: ReactNode;
  if (node.isLoading) {
    body = <p>{LOADING_FROM_NODE}</p>;
  } else if (!node.identity) {
    body = (
      <>
        <section className="korvalent-card">
          <h2>No Identity Available</h2>
          <p>
            Your Korvalent node does not have an identity loaded.
            {node.error && ` Error: ${node.error}`}
          </p>
        </section>
        <section className="korvalent-card">
          <h3>How to Get an Identity</h3>
          <p>
            Your identity is managed by your Korvalent node. Make sure your node is running and has an identity
            configured.
          </p>
          <p>The node automatically generates an identity on first run, stored in its data directory.</p>
        </section>
      </>
    );
  } else {
    body = (
      <NodeIdentityDetails
        identity={node.identity}
        copyPublicKey
        aboutExtra="To change your identity, you would need to manage it through the node's configuration."
      />
    );
  }
  return (
    <div className="korvalent-identity-page">
      <h1>Identity Management</h1>
      {body}
    </div>
  );
}

function NodeHeldIdentityPage(): ReactNode {
  return isEmbedded() ? <NodeHeldEmbedded /> : <NodeHeldStandalone />;
}

function ContextManaged(): ReactNode {
  const { identity } = useIdentityContext();
  const { name } = useIdentityName();
  return (
    <div className="korvalent-identity-page">
      <ManagedIdentityCard address={identity?.address ?? null} displayName={name} addressChars={12} />
    </div>
  );
}

interface Redeeming {
  input: string;
  invite: InviteTokenPayload;
  /** Where to go once it is done. */
  then: To;
}

function ContextStandalone({ browser, invite }: { browser: Readonly<BrowserIdentityOptions>; invite?: IdentityInviteSlot }): ReactNode {
  const navigate = useNavigate();
  const location = useLocation();
  const leave = useLeave();
  const node = useNodeIdentity();
  const { connected } = useRpc();
  const field = useInviteField(!!invite);
  const [redeeming, setRedeeming] = useState<Redeeming | null>(null);
  // The node is asked again a few times while it has no identity. Only the
  // first answer is waited for: swapping the browser section out for a later
  // one would drop a key pair and a proof of work under way.
  const [nodeAnswered, setNodeAnswered] = useState(false);
  useEffect(() => {
    if (connected && !node.isLoading) setNodeAnswered(true);
  }, [connected, node.isLoading]);

  if (redeeming && invite) {
    const Redemption = invite.Redemption;
    return (
      <div className="korvalent-identity-page">
        <h1>Welcome to Korvalent</h1>
        <Redemption
          input={redeeming.input}
          invite={redeeming.invite}
          onDone={() => {
            field.clear();
            setRedeeming(null);
            leave(redeeming.then);
          }}
        />
      </div>
    );
  }

  const redeemOrLeave = (to: To) => {
    if (invite && field.invite) setRedeeming({ input: field.value, invite: field.invite, then: to });
    else leave(to);
  };
  const Field = invite?.Field ?? InviteField;

  let body: ReactNode;
  // Without a connection nothing is being fetched: the browser identity
  // stays usable rather than waiting for a node that may never come.
  if (connected && node.isLoading && !node.identity && !nodeAnswered) {
    body = <p>{LOADING_FROM_NODE}</p>;
  } else if (node.identity) {
    body = <NodeIdentityDetails identity={node.identity} />;
  } else {
    body = (
      <BrowserIdentitySection
        options={browser}
        afterCreate={() => redeemOrLeave(returnTarget(location.state))}
        afterImport={() => redeemOrLeave('/')}
        inviteField={invite && <Field value={field.value} onChange={field.setValue} valid={field.valid} />}
      />
    );
  }
  return (
    <div className="korvalent-identity-page">
      <button type="button" onClick={() => navigate(-1)}>
        Back
      </button>
      <h1>Identity</h1>
      {body}
    </div>
  );
}

function ContextModeIdentityPage({ browser, invite }: { browser: Readonly<BrowserIdentityOptions>; invite?: IdentityInviteSlot }): ReactNode {
  const { mode } = useIdentityContext();
  return mode === 'node' ? <ContextManaged /> : <ContextStandalone browser={browser} invite={invite} />;
}

function SignerModeIdentityPage({ browser, back }: Extract<IdentityPageOptions, { layout: 'signer-mode' }>): ReactNode {
  const signer = useSignerIdentity();
  const leave = useLeave();
  const header = (
    <header className="korvalent-identity-header">
      <Link to={back.to}>{back.label}</Link>
      <h1>Identity</h1>
    </header>
  );
  return (
    <div className="korvalent-identity-page">
      {header}
      {signer.mode === 'node' ? (
        <ManagedIdentityCard address={signer.identity?.address ?? null} displayName={signer.identity?.displayName} />
      ) : (
        <BrowserIdentitySection options={browser} afterCreate={() => leave()} />
      )}
    </div>
  );
}

// Embedded in the desktop app the client always acts as the node, even
// before the shell's configuration has said so.
function EmbeddedOrBrowserIdentityPage({ browser }: { browser: Readonly<BrowserIdentityOptions> }): ReactNode {
  const identity = useNodeModeIdentity();
  const navigate = useNavigate();
  const leave = useLeave();
  if (isEmbedded()) {
    return (
      <div className="korvalent-identity-page">
        <ManagedIdentityCard address={identity.nodeAddress} />
      </div>
    );
  }
  return (
    <div className="korvalent-identity-page">
      <button type="button" onClick={() => navigate(-1)}>
        Back
      </button>
      <h1>Identity</h1>
      <BrowserIdentitySection options={browser} afterCreate={() => leave()} />
    </div>
  );
}

export interface IdentityPageProps {
  /** The invite feature's field and redemption view (the context-mode layout); without it the page has no invite field. */
  invite?: IdentityInviteSlot;
}

/** The client's identity page, in its profile's layout; mount it at "/identity" inside the client's providers. */
export function IdentityPage({ invite }: IdentityPageProps): ReactNode {
  const page = useClientProfile().identityPage;
  if (!page) throw new Error('IdentityPage needs a client profile with an identity page');
  switch (page.layout) {
    case 'node-held':
      return <NodeHeldIdentityPage />;
    case 'context-mode':
      return <ContextModeIdentityPage browser={page.browser} invite={invite} />;
    case 'signer-mode':
      return <SignerModeIdentityPage {...page} />;
    case 'embedded-or-browser':
      return <EmbeddedOrBrowserIdentityPage browser={page.browser} />;
  }
}
