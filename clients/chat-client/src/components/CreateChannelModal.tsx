// The create-a-channel dialog: checks the name and the sponsorship before
// any proof of work is spent, seals the name in a private server, mines,
// signs and posts.
import {
  errorMessage,
  useSignerIdentity,
  useDialogFocus,
  useIsSponsored,
  usePostPow,
  useRpc,
  useToast,
} from 'korvalent-frontend';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';

import { CANNOT_SEAL, useCreateChannel } from '../hooks/useCreateChannel';
import { ChatTextField } from './ChatTextField';

export const NOT_SPONSORED_TEXT =
  'You need a sponsor before you can create a channel. Redeem an invite or request sponsorship first \u2014 no proof-of-work is spent until then.';

export interface CreateChannelModalProps {
  isOpen: boolean;
  onClose(): void;
  serverId: string;
  /** A private server: the name must be sealed; null when this page cannot seal it. */
  seal?: ((name: string) => Promise<string | null>) | null;
  isPrivate?: boolean;
  onCreated(channelId: string): void;
}

export function CreateChannelModal({ isOpen, onClose, serverId, seal, isPrivate = false, onCreated }: CreateChannelModalProps): ReactNode {
  const rpc = useRpc();
  const { identity, publicKeyBytes, sign } = useSignerIdentity();
  const isSponsored = useIsSponsored(rpc, identity?.publicKey);
  const pow = usePostPow();
  const { createChannel, creating } = useCreateChannel();
  const toast = useToast();
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [mining, setMining] = useState(false);
  const [elapsed, setElapsed] = useState(0);
  const dialog = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const busy = mining || creating;

  const close = () => {
    if (busy) return;
    setName('');
    setError(null);
    onClose();
  };
  useDialogFocus(isOpen, dialog, { initial: input, onEscape: close });

  useEffect(() => {
    if (!mining) return;
    const started = Date.now();
    setElapsed(0);
    const timer = setInterval(() => setElapsed(Math.floor((Date.now() - started) / 1000)), 250);
    return () => clearInterval(timer);
  }, [mining]);

  if (!isOpen) return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const trimmed = name.trim();
    if (!trimmed) return setError('Please enter a channel name');
    if (!identity || !publicKeyBytes) return setError('No identity available');
    if (isSponsored === false) return setError(NOT_SPONSORED_TEXT);
    setError(null);
    let title = trimmed;
    if (isPrivate) {
      const sealed = seal ? await seal(trimmed) : null;
      if (!sealed) return setError(CANNOT_SEAL);
      title = sealed;
    }
    setMining(true);
    let proof;
    try {
      await pow.minePost(`${title}\n\n`, publicKeyBytes);
      proof = pow.getRpcParams();
    } catch (e) {
      setMining(false);
      return setError(errorMessage(e, 'Failed to create channel'));
    }
    setMining(false);
    if (!proof) return setError('Failed to create channel');
    const result = await createChannel({ serverId, title, authorKey: identity.publicKey, signer: { sign }, proof });
    if (!result.success || !result.channelId) {
      return setError('Could not create the channel. You may need a sponsor before you can post.');
    }
    toast.success('Channel created');
    setName('');
    onCreated(result.channelId);
    onClose();
  };

  return (
    <div className="kv-backdrop" onClick={(e) => e.target === e.currentTarget && close()}>
      <div ref={dialog} className="kv-modal chat-modal" role="dialog" aria-modal="true" aria-labelledby="chat-create-title">
        <div className="chat-modal-head">
          <h2 id="chat-create-title">Create a channel</h2>
          <button type="button" className="kv-icon-button" aria-label="Close" onClick={close} disabled={busy}>
            ✕
          </button>
        </div>
        <form onSubmit={(e) => void submit(e)}>
          <ChatTextField ref={input} label="Channel name" placeholder="general" maxLength={64} value={name} disabled={busy} onChange={setName} />
          {isPrivate && <p className="kv-hint">The name is encrypted with this private server&rsquo;s key.</p>}
          {error && (
            <p className="kv-error-text" role="alert">
              {error}
            </p>
          )}
          {mining ? (
            <div className="kv-actions">
              <span className="kv-muted">{`Mining proof-of-work… ${elapsed}s`}</span>
              <button type="button" className="kv-button" onClick={() => pow.cancel()}>
                Cancel mining
              </button>
            </div>
          ) : (
            <div className="kv-actions">
              <button type="button" className="kv-button" onClick={close} disabled={busy}>
                Cancel
              </button>
              <button type="submit" className="kv-button kv-button-primary" disabled={busy}>
                {creating ? 'Creating…' : 'Create'}
              </button>
            </div>
          )}
        </form>
      </div>
    </div>
  );
}
