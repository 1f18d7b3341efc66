// "Message" beside a person: opens the direct-message space the two have,
// or asks the node to set one up, and hands the user over to the chat client
// through the shell page. The node's answer becomes a route only when it is
// a space id.
import { useRef, useState, type ReactNode } from 'react';

import { isEmbedded, parentTargetOrigin } from '../shared/embedding';
import { spaceIdToHex } from '../ids/spaceIds';
import type { DmConversationInfo } from '../types/node';
import type { NodeCaller } from '../rpc/nodeMethods';
import { NODE_NOT_REACHED_TEXT } from '../rpc/nodeReachability';
import { errorWords } from '../rpc/rpcErrors';
import { sameUserId } from '../profile/userIds';
import { useNodeIdentity } from '../providers/NodeIdentityProvider';
import { useRpc } from '../providers/RpcProvider';
import { useSponsorship } from '../providers/SponsorshipProvider';
import { Icon } from './icons';
import './startDmButton.css';

export interface StartDMButtonProps {
  recipientPk: string;
  recipientName?: string;
  variant?: 'primary' | 'secondary' | 'ghost';
  size?: 'sm' | 'md';
  showIcon?: boolean;
  /** Only the icon, the name as its accessible label (beside an author, where room is short). */
  compact?: boolean;
  /** The client's wording of the node's refusal; without it the node's own message. */
  formatError?: (caught: Error) => string;
}

export const NOT_SPONSORED_DM = 'You need a sponsor before you can DM.';
export const NOT_CONNECTED_DM = 'Not connected to a node.';
export const SELF_DM = 'You cannot message yourself.';
export const BAD_DM_SPACE = 'The node answered with an invalid space id.';
export const DM_REFUSED = "Your node couldn't start this conversation. Try again in a moment.";

/**
 * Outside the shell page no shell forwards the hand-off: the conversation
 * is set up on the node all the same, and the user is told where it is.
 */
export function dmOutsideShell(name: string | undefined): string {
  return `Chat opens from the Korvalent desktop suite: your conversation${name ? ` with ${name}` : ''} is waiting in Chat under Direct Messages.`;
}

/** The hand-off the shell page forwards to the chat client. */
export function dmHandOff(spaceId: string): { type: 'KORVALENT_NAVIGATE'; client: 'chat'; path: string } {
  return { type: 'KORVALENT_NAVIGATE', client: 'chat', path: `/channels/@me/${spaceId}` };
}

/** The id as the node gave it, when it is one of the two space-id forms. */
export function dmSpaceIdOf(answer: unknown): string | null {
  const id = (answer as { space_id?: unknown } | null)?.space_id;
  if (typeof id !== 'string' || id !== id.trim() || spaceIdToHex(id) === null) return null;
  return id;
}

function isSelf(recipient: string, own: { publicKey: string; address: string } | null): boolean {
  if (!own) return false;
  const r = recipient.trim().toLowerCase();
  return r === own.publicKey.toLowerCase() || r === own.address.toLowerCase();
}

/**
 * The conversation the two have already (usually so after an invite): it is
 * opened, not asked for again, which the node would refuse. A list that
 * cannot be read leaves the decision to the request.
 */
async function existingConversation(rpc: NodeCaller, own: string, recipient: string): Promise<DmConversationInfo | null> {
  try {
    const { conversations } = await rpc.call('list_dm_conversations', { user: own });
    return (conversations ?? []).find((c) => sameUserId(c.other, recipient) && c.status === 'accepted' && c.space_id) ?? null;
  } catch {
    return null;
  }
}

export function StartDMButton({
  recipientPk,
  recipientName,
  variant = 'secondary',
  size = 'sm',
  showIcon = true,
  compact = false,
  formatError = (caught) => errorWords(caught, { unreachable: { message: NODE_NOT_REACHED_TEXT }, other: () => ({ message: DM_REFUSED }) }).message,
}: StartDMButtonProps): ReactNode {
  const { rpc, connected } = useRpc();
  const node = rpc && connected ? rpc : null;
  const { isSponsored } = useSponsorship();
  const { identity } = useNodeIdentity();
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const busy = useRef(false);

  const named = `Message ${recipientName || `${recipientPk.slice(0, 10)}…`}`;
  const label = working ? 'Opening…' : (failure ?? (recipientName ? `Message ${recipientName}` : 'Message'));
  const tooltip = failure ?? named;

  const start = async () => {
    if (busy.current) return;
    setFailure(null);
    setNote(null);
    if (isSponsored === false) {
      setFailure(NOT_SPONSORED_DM);
      return;
    }
    if (!node) {
      setFailure(NOT_CONNECTED_DM);
      return;
    }
    if (isSelf(recipientPk, identity)) {
      setFailure(SELF_DM);
      return;
    }
    busy.current = true;
    setWorking(true);
    try {
      const recipient = recipientPk.trim();
      let answer: unknown = identity ? await existingConversation(node, identity.publicKey, recipient) : null;
      if (!answer) {
        try {
          answer = await node.call('request_dm_managed', { recipient });
        } catch (caught) {
          // The node's refusal as the client words it, never the transport's raw text.
          setFailure(caught instanceof Error && caught.message ? formatError(caught) : 'Failed to start DM');
          return;
        }
      }
      const spaceId = dmSpaceIdOf(answer);
      if (!spaceId) {
        setFailure(BAD_DM_SPACE);
        return;
      }
      if (isEmbedded()) window.parent.postMessage(dmHandOff(spaceId), parentTargetOrigin());
      else setNote(dmOutsideShell(recipientName));
    } finally {
      busy.current = false;
      setWorking(false);
    }
  };

  const classes = ['kv-button', 'chat-dm-button', `chat-dm-${size}`];
  if (variant === 'primary') classes.push('kv-button-primary');
  if (variant === 'ghost') classes.push('chat-dm-ghost');
  if (compact) classes.push('chat-dm-compact');
  if (failure) classes.push('chat-dm-failed');
  const icon = (
    <span className="chat-dm-icon" aria-hidden="true">
      <Icon name="message" size={14} />
    </span>
  );
  const said = compact ? failure ?? note : note;
  return (
    <span className="chat-dm">
      <button
        type="button"
        className={classes.join(' ')}
        title={tooltip}
        aria-label={compact ? (working ? 'Opening…' : named) : undefined}
        aria-busy={working}
        onClick={() => void start()}
      >
        {(showIcon || compact) && icon}
        {!compact && <span className="chat-dm-label">{label}</span>}
      </button>
      {said && (
        <span className={failure && compact ? 'chat-dm-said kv-error-text' : 'chat-dm-said'} role={failure ? 'alert' : 'status'}>
          {said}
        </span>
      )}
    </span>
  );
}

