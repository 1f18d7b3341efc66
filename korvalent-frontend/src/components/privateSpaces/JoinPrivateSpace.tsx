// The join box (node mode only): an invite code minted by another node,
// redeemed by this one, which then holds the space and its key.
import { useState, type FormEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { useSpaceInvites } from '../../hooks/usePrivateSpaceActions';
import { INVITE_CODE_PREFIX } from '../../privateSpaces/privateSpaces';
import type { Notify } from './CreatePrivateSpace';
import { usePrivateSpaceViews } from './identity';
import { PrivateSpaceStyles } from './styles';
import { errorMessage } from '../../rpc/rpcErrors';

export interface JoinPrivateSpaceProps {
  mode: 'node' | 'browser';
  notify?: Notify;
}

export function JoinPrivateSpace({ mode, notify }: JoinPrivateSpaceProps): ReactNode {
  const { views } = usePrivateSpaceViews();
  const navigate = useNavigate();
  const { redeem } = useSpaceInvites();
  const [code, setCode] = useState('');
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (mode !== 'node') return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!code.trim()) return;
    setWorking(true);
    setError(null);
    try {
      const joined = await redeem(code.trim());
      setCode('');
      if (views.announces) notify?.(`Joined ${joined.name ?? 'private space'}`, 'success');
      if (views.create.opensAt === 'space') {
        navigate(`/space/${joined.spaceId}`);
      } else {
        navigate(`/chat/${joined.spaceIdBech32 || joined.spaceId}`);
      }
    } catch (caught) {
      const text = errorMessage(caught, 'Could not redeem this invite');
      if (views.announces) notify?.(text, 'error');
      else setError(text);
    } finally {
      setWorking(false);
    }
  };

  return (
    <form className="kv-ps kv-ps-card" onSubmit={submit}>
      <PrivateSpaceStyles />
      <h2>Join a private space</h2>
      <p className="kv-hint">
        Paste an invite code (starts with <code className="kv-mono">{INVITE_CODE_PREFIX}</code>) someone shared with you.
      </p>
      <input
        className="kv-mono"
        aria-label="Invite code"
        placeholder="korvinv1:…"
        value={code}
        onChange={(e) => setCode(e.target.value)}
      />
      {error && (
        <p className="kv-error" role="alert">
          {error}
        </p>
      )}
      <div className="kv-actions">
        <button type="submit" className="kv-primary" disabled={working || !code.trim()}>
          {working ? 'Joining…' : 'Join'}
        </button>
      </div>
    </form>
  );
}
