// The page that creates a private channel: the node creates and keeps its
// key (node mode), or the page makes the key and the node records the
// channel (browser mode). Either way the channel exists only once the node
// took it: a refusal is shown as the failure it is.
import {
  errorMessage,
  sponsorshipRefusal,
  useSignerIdentity,
  useCreatePrivateChannel,
  useIsSponsored,
  usePrivateSpaceIdentity,
  useRpc,
  useToast,
} from 'korvalent-frontend';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';

import { ChatTextField } from '../components/ChatTextField';
import { logger } from '../lib/logger';
import '../private.css';
import { chatProfile } from '../profile';

export const NO_CHANNEL_ID = 'Channel creation failed: no channel ID returned';
export const CREATE_FAILED = 'Failed to create channel';

export function CreatePrivateChannel(): ReactNode {
  const { mode } = useSignerIdentity();
  const identity = usePrivateSpaceIdentity();
  const creator = useCreatePrivateChannel({ logger });
  const rpc = useRpc();
  const isSponsored = useIsSponsored(rpc, mode === 'browser' ? identity.actor?.publicKey : undefined);
  const toast = useToast();
  const navigate = useNavigate();
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), [identity.actor]);

  const browserWithoutIdentity = mode === 'browser' && !identity.loading && !identity.actor?.seed;
  if (browserWithoutIdentity) {
    return (
      <main className="kv-root chat-create-private">
        <h1>Create Private Channel</h1>
        <p className="kv-muted">You need an identity to create private channels.</p>
        <Link className="kv-button kv-button-primary" to="/identity">
          Create Identity
        </Link>
      </main>
    );
  }

  const fail = (text: string) => {
    setError(text);
    toast.error(text);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return setError('Please enter a channel name');
    if (busy) return;
    setError(null);
    setBusy(true);
    try {
      if (mode === 'node') {
        let made;
        try {
          made = await creator.createChannelManaged(trimmed, null);
        } catch (caught) {
          return fail(errorMessage(caught, CREATE_FAILED));
        }
        if (!made.spaceId) return setError(NO_CHANNEL_ID);
        toast.success('Private channel created successfully!');
        navigate(`/channels/${made.spaceIdBech32 || made.spaceId}`);
        return;
      }
      if (!identity.actor?.seed) return fail('No identity available');
      // The page mines the proof itself here: an identity the node would refuse spends nothing.
      const refused = sponsorshipRefusal(chatProfile.sponsorGate, 'createChannel', isSponsored);
      if (refused) return fail(refused);
      let failure: string | null = null;
      const made = await creator.createChannel(trimmed, identity.actor, (text) => (failure = text));
      if (!made) return fail(failure || CREATE_FAILED);
      toast.success('Private channel created successfully!');
      navigate(`/channels/${made.spaceIdBech32 || made.spaceId}`);
    } finally {
      setBusy(false);
    }
  };

  const mining = busy && mode === 'browser' && creator.progress.attempts > 0;
  return (
    <main className="kv-root chat-create-private">
      <Link className="chat-link" to="/">
        ‹ Back
      </Link>
      <h1>Create Private Channel</h1>
      <form onSubmit={(e) => void submit(e)}>
        <ChatTextField
          ref={input}
          label="Channel Name"
          placeholder="e.g., project-team, gaming-squad..."
          maxLength={100}
          value={name}
          disabled={busy}
          onChange={setName}
        />
        <p className="kv-hint">Only members can see the channel name (encrypted)</p>
        <div className="kv-card">
          <strong>End-to-end encrypted</strong>
          <p className="kv-muted">All messages in this channel will be encrypted. Only members with the key can read them.</p>
        </div>
        {mining && <p className="kv-muted" role="status">{`Mining proof of work... (${creator.progress.attempts.toLocaleString()} attempts)`}</p>}
        {error && (
          <p className="kv-error-text" role="alert">
            {error}
          </p>
        )}
        <div className="kv-actions">
          <Link className="kv-button" to="/">
            Cancel
          </Link>
          <button type="submit" className="kv-button kv-button-primary" disabled={busy || !name.trim()}>
            {busy ? 'Creating...' : 'Create Channel'}
          </button>
        </div>
      </form>
    </main>
  );
}
