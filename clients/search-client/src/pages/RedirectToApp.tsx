// The hand-over: a result opens in the forum. Inside the desktop app the
// shell opens the forum and this client steps back to where the click came
// from; alone in a browser the window goes to the forum's address.
import { errorMessage, isEmbedded, useRpc } from 'korvalent-frontend';
import { requestNavigate } from 'korvalent-frontend/client';
import { useEffect, useState, type ReactNode } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';

import { contentPath, handoverBase, handoverLabel, handoverTarget, setHandoverBase, type HandoverKind } from '../lib/handover.ts';
import { logger } from '../lib/logger.ts';

export const STEP_BACK_MS = 150;

export function RedirectToApp({ kind }: { kind: HandoverKind }): ReactNode {
  const location = useLocation();
  const navigate = useNavigate();
  const { rpc, connected } = useRpc();
  const [failure, setFailure] = useState<string | null>(null);
  const [needsBase, setNeedsBase] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const target = handoverTarget(location.pathname, new URLSearchParams(location.search).get('space'));
  const needsNode = target !== null && 'contentId' in target;

  useEffect(() => {
    if (!target) {
      setFailure('This link does not name anything to open.');
      return;
    }
    if (needsNode && (!rpc || !connected)) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const path = 'path' in target ? Promise.resolve(target.path) : contentPath(rpc!, target.contentId);
    path
      .then((forumPath) => {
        if (!live) return;
        if (isEmbedded()) {
          requestNavigate('forum', forumPath);
          timer = setTimeout(() => {
            if (window.history.length > 1) navigate(-1);
            else navigate('/', { replace: true });
          }, STEP_BACK_MS);
          return;
        }
        const base = handoverBase();
        if (!base) {
          setNeedsBase(true);
          setFailure('No forum address is set for opening results outside the desktop app.');
          return;
        }
        window.location.assign(base + forumPath);
      })
      .catch((error: unknown) => {
        if (!live) return;
        logger.error('Finding the thread of a result failed', error);
        setFailure(errorMessage(error, 'The post could not be found.'));
      });
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
    };
    // The route is read once per arrival; a new address is a new arrival.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [location.key, rpc, connected, attempt]);

  if (failure) {
    return (
      <div className="kv-error-card search-handover" role="alert">
        <h2>{`Could not open this ${handoverLabel(kind)}`}</h2>
        <p>{failure}</p>
        {needsBase ? (
          <ForumAddressForm
            onSaved={() => {
              setNeedsBase(false);
              setFailure(null);
              setAttempt((n) => n + 1);
            }}
          />
        ) : null}
        <Link className="kv-button" to="/">
          Back to search
        </Link>
      </div>
    );
  }
  return (
    <div className="kv-loading search-handover" role="status">
      <span className="kv-spinner" />
      {`Opening ${handoverLabel(kind)}...`}
    </div>
  );
}

/** The forum's address for this browser, asked where it is missing. */
function ForumAddressForm({ onSaved }: { onSaved(): void }): ReactNode {
  const [address, setAddress] = useState('');
  const [refused, setRefused] = useState(false);
  return (
    <form
      className="search-address-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (!address.trim() || !setHandoverBase(address)) {
          setRefused(true);
          return;
        }
        onSaved();
      }}
    >
      <label htmlFor="forum-address">Forum address</label>
      <input
        id="forum-address"
        className="kv-input"
        type="url"
        placeholder="https://forum.example.org"
        value={address}
        onChange={(event) => {
          setAddress(event.target.value);
          setRefused(false);
        }}
      />
      <button type="submit" className="kv-button kv-button-primary">
        Save and open
      </button>
      {refused ? <p className="kv-error-text">Enter an http or https address.</p> : null}
    </form>
  );
}
