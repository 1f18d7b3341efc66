// The page's root: the stage machine from the identity check to a running
// node, and the state that its screens share. Everything lives in memory;
// a reload starts from nothing.
import { hostInvoke as invoke } from '@korvalent/webframe-bridge';
import { useCallback, useEffect, useRef, useState } from 'react';

import { AppGrid } from './components/AppGrid';
import { InviteRedemption } from './components/InviteRedemption';
import { OnboardingForm } from './components/OnboardingForm';
import { CheckingScreen, ErrorScreen, StartingScreen, WaitingScreen } from './components/Screens';
import { StatusBar } from './components/StatusBar';
import { UnlockForm } from './components/UnlockForm';
import { UnreadableIdentity } from './components/UnreadableIdentity';
import { fitWindowToForm, fitWindowToGrid } from './components/windowFit';
import { errorText } from './lib/errors';
import { parseInviteInput, type InvitePayload } from './lib/invite';
import { log } from './lib/log';
import { nodeCaller } from './lib/nodeRpc';
import { INCORRECT_PASSWORD, PASSWORD_TOO_LONG, passwordTooLong } from './lib/password';
import { publishDisplayName, type OwnName } from './lib/publishName';
import { isNetwork, type IdentityStatus, type NodeStatus } from './lib/types';

// "unreadable": the identity file is there but cannot be read.
export type Stage = 'checking' | 'unlock' | 'onboarding' | 'unreadable' | 'starting' | 'ready' | 'error';

const IDENTITY_FILE = 'identity.enc';

export const NODE_STOPPED_NOTICE = 'Your node stopped. Enter your password to start it again.';

export const DEEP_LINK_POLL_MS = 1_500;
export const STATUS_POLL_MS = 5_000;
export const START_SETTLE_MS = 1_000;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface AppProps {
  /** The error screen's "Retry"; a page reload unless a test says otherwise. */
  reload?: () => void;
}

export function App({ reload = () => window.location.reload() }: AppProps) {
  const [stage, setStage] = useState<Stage>('checking');
  const [error, setError] = useState<string | null>(null);
  const [nodeStatus, setNodeStatus] = useState<NodeStatus | null>(null);
  const [identity, setIdentity] = useState<IdentityStatus | null>(null);
  const [rpcEndpoint, setRpcEndpoint] = useState<string | null>(null);
  const [rpcAuth, setRpcAuth] = useState<string | null>(null);
  const [network, setNetwork] = useState('testnet');
  const [displayName, setDisplayName] = useState('');
  const [password, setPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const [creating, setCreating] = useState(false);
  const [unlocking, setUnlocking] = useState(false);
  const [inviteCode, setInviteCode] = useState('');
  const [inviteFieldShown, setInviteFieldShown] = useState(false);
  const [inviteError, setInviteError] = useState<string | null>(null);
  const [pendingInvite, setPendingInvite] = useState<InvitePayload | null>(null);
  const [inviteHandled, setInviteHandled] = useState(false);
  // A plain word above the unlock form (the node stopped), not an error.
  const [notice, setNotice] = useState<string | null>(null);
  const [unreadable, setUnreadable] = useState<{ reason: string; file: string | null } | null>(null);
  // The name typed at onboarding, published once the new identity's node runs.
  const namePending = useRef<string | null>(null);

  // The network as the operations see it between renders.
  const networkRef = useRef(network);
  networkRef.current = network;

  const checkIdentity = useCallback(async () => {
    try {
      const result = await invoke('check_identity');
      log('info', 'Identity check result:', result);
      setIdentity(result);
      if (result?.exists === true) {
        log('info', 'IDENTITY EXISTS - showing unlock screen');
        setStage('unlock');
      } else {
        log('info', 'NO IDENTITY - showing onboarding screen');
        setStage('onboarding');
      }
    } catch (err) {
      log('error', 'FAILED to check identity:', err);
      // Every failure of the check is about the file: the user is offered
      // what the unlock form offers, and told where the file is.
      let file: string | null = null;
      try {
        const dir = await invoke('get_data_dir');
        if (typeof dir === 'string' && dir !== '') file = `${dir.replace(/\/+$/, '')}/${IDENTITY_FILE}`;
      } catch (dirErr) {
        log('warn', 'Failed to get the data folder:', dirErr);
      }
      setUnreadable({ reason: errorText(err), file });
      setError(null);
      setStage('unreadable');
    }
  }, []);

  const startSequence = useCallback(async (pass: string): Promise<boolean> => {
    log('info', '===== STARTING NODE =====');
    log('info', 'Calling invoke(start_node)...');
    try {
      await invoke('start_node', { password: pass });
      log('info', 'start_node succeeded, waiting 1 second...');
      await delay(START_SETTLE_MS);
      log('info', 'Getting RPC endpoint...');
      const endpoint = await invoke('get_rpc_endpoint');
      log('info', 'RPC endpoint:', endpoint);
      log('info', 'Getting RPC auth...');
      const auth = await invoke('get_rpc_auth');
      log('info', 'RPC auth obtained (length):', typeof auth === 'string' ? auth.length : 0);
      // One update: the ready stage never draws without its connection.
      setRpcEndpoint(endpoint);
      setRpcAuth(auth);
      log('info', '===== NODE READY - setting stage to ready =====');
      setStage('ready');
      return true;
    } catch (err) {
      log('error', '===== FAILED TO START NODE =====', err);
      const text = errorText(err);
      setError(text);
      // A refused password is the user's to correct, on the form it came from.
      setStage(text === INCORRECT_PASSWORD || text === PASSWORD_TOO_LONG ? 'unlock' : 'error');
      return false;
    }
  }, []);

  const switchNetwork = useCallback(
    async (name: string) => {
      const current = networkRef.current;
      if (name === current) return;
      log('info', `===== SWITCHING NETWORK: ${current} -> ${name} =====`);
      setError(null);
      try {
        await invoke('set_network', { network: name });
      } catch (err) {
        log('error', 'Failed to switch network:', err);
        setError(errorText(err));
        return;
      }
      networkRef.current = name;
      setNetwork(name);
      setRpcEndpoint(null);
      setRpcAuth(null);
      setNodeStatus(null);
      setPassword('');
      setStage('checking');
      await checkIdentity();
    },
    [checkIdentity],
  );

  const startFresh = useCallback(async () => {
    log('info', '===== USER CHOSE START-FRESH (reset identity) =====');
    setError(null);
    try {
      await invoke('reset_identity');
    } catch (err) {
      log('error', 'reset_identity FAILED:', err);
      setError(errorText(err));
      return;
    }
    setIdentity(null);
    setPassword('');
    setStage('onboarding');
    log('info', 'Identity archived; routing to onboarding');
  }, []);

  const unlock = async (unlockPassword: string) => {
    log('info', '===== USER CLICKED UNLOCK BUTTON =====');
    if (passwordTooLong(unlockPassword)) {
      setError(PASSWORD_TOO_LONG);
      return;
    }
    setUnlocking(true);
    setError(null);
    // The form waits on its "Unlocking..." button until the node is ready:
    // a slow node refuses a wrong password only after start_node has
    // answered, and a start screen shown meanwhile would flash before the
    // refusal.
    if (await startSequence(unlockPassword)) {
      setNotice(null);
      log('info', 'Unlock complete!');
    }
    setUnlocking(false);
  };

  const createIdentity = async () => {
    log('info', '===== USER CLICKED CREATE IDENTITY BUTTON =====');
    if (password !== confirmPassword) {
      log('error', "Passwords don't match");
      setError("Passwords don't match");
      return;
    }
    if (password.length < 8) {
      log('error', 'Password too short');
      setError('Password must be at least 8 characters');
      return;
    }
    if (passwordTooLong(password)) {
      log('error', 'Password too long');
      setError(PASSWORD_TOO_LONG);
      return;
    }
    if (displayName === '') {
      log('error', 'No display name');
      setError('Please enter a display name');
      return;
    }
    let invite: InvitePayload | null = null;
    if (inviteCode.trim() !== '') {
      try {
        invite = parseInviteInput(inviteCode);
      } catch (err) {
        log('error', 'Invalid invite code:', err);
        setInviteError(errorText(err) || 'Invalid invite code');
        setInviteFieldShown(true);
        return;
      }
    }
    setCreating(true);
    setError(null);
    setInviteError(null);
    try {
      log('info', 'Calling create_identity with displayName:', displayName);
      const result = await invoke('create_identity', { name: displayName, password });
      log('info', 'create_identity result:', result);
      if (result?.exists === true) {
        log('info', 'Identity created successfully!');
        setIdentity(result);
        if (invite) {
          setPendingInvite(invite);
          setInviteHandled(false);
        }
        namePending.current = displayName;
        setStage('starting');
        await startSequence(password);
      } else {
        log('error', 'create_identity returned exists=false');
        setError('Failed to create identity');
      }
    } catch (err) {
      log('error', '===== FAILED TO CREATE IDENTITY =====', err);
      setError(errorText(err));
    } finally {
      setCreating(false);
    }
  };

  // Start-up: the deep-link intake first, then the network and the identity.
  const started = useRef(false);
  useEffect(() => {
    const takeDeepLink = () => {
      invoke('take_pending_deeplink').then(
        (link) => {
          if (typeof link !== 'string' || link === '') return;
          let invite: InvitePayload | null;
          try {
            invite = parseInviteInput(link);
          } catch (err) {
            log('warn', 'Ignoring malformed deep-link invite:', err);
            return;
          }
          if (!invite) return;
          setInviteCode(link.trim());
          setInviteFieldShown(true);
          setInviteError(null);
          setPendingInvite(invite);
          setInviteHandled(false);
          log('info', 'Deep-link invite absorbed');
        },
        () => {},
      );
    };
    takeDeepLink();
    const timer = setInterval(takeDeepLink, DEEP_LINK_POLL_MS);

    if (!started.current) {
      started.current = true;
      void (async () => {
        log('info', '===== CHECKING IDENTITY ON STARTUP =====');
        try {
          const current = await invoke('get_network');
          log('info', 'Current network:', current);
          if (isNetwork(current)) {
            networkRef.current = current;
            setNetwork(current);
          }
        } catch (err) {
          log('error', 'Failed to get network, defaulting to testnet:', err);
        }
        await checkIdentity();
      })();
    }
    return () => clearInterval(timer);
  }, [checkIdentity]);

  // The ready stage's timed work: status polling.
  useEffect(() => {
    if (stage !== 'ready') return;
    let active = true;
    log('info', 'Stage is ready, starting node status polling');
    const poll = () => {
      invoke('get_node_status').then(
        (status) => {
          if (active) setNodeStatus(status);
        },
        (err: unknown) => log('error', 'Failed to get node status:', err),
      );
    };
    poll();
    const timer = setInterval(poll, STATUS_POLL_MS);
    return () => {
      active = false;
      clearInterval(timer);
    };
  }, [stage]);

  // The main view's work, whenever it shows: after an unlock and after an
  // invite's redemption alike, the window is fitted to the grid and the
  // onboarding name is published.
  const mainViewShown = stage === 'ready' && !!rpcEndpoint && !!rpcAuth && !(pendingInvite && !inviteHandled);
  // Whether the window has the grid's size: every other screen is a form
  // or a message laid out for the window's own size.
  const fittedToGrid = useRef(false);
  useEffect(() => {
    if (mainViewShown || !fittedToGrid.current) return;
    fittedToGrid.current = false;
    void fitWindowToForm();
  }, [mainViewShown]);
  // The user's own name in the bar, read afresh on every entry (undefined
  // until the node has answered; null when there is none to show).
  const [ownName, setOwnName] = useState<OwnName | null | undefined>(undefined);
  useEffect(() => {
    if (!mainViewShown || !rpcEndpoint || !rpcAuth) return;
    const typed = namePending.current;
    let settled = false;
    const known = (own: OwnName | null) => {
      settled = true;
      setOwnName(own);
    };
    publishDisplayName(nodeCaller(rpcEndpoint, rpcAuth), typed, known).then(
      (outcome) => {
        if (typed !== null && namePending.current === typed) namePending.current = null;
        log('info', 'Display name:', outcome);
      },
      (err: unknown) => {
        log('warn', 'Display name not published:', err);
        if (!settled) setOwnName(null);
      },
    );
    return () => setOwnName(undefined);
  }, [mainViewShown, rpcEndpoint, rpcAuth]);
  // The fit measures the bar, so it waits until the bar shows the name.
  const barComplete = ownName !== undefined;
  useEffect(() => {
    if (!mainViewShown || !barComplete) return;
    let active = true;
    void fitWindowToGrid(
      () => active,
      () => {
        fittedToGrid.current = true;
      },
    );
    return () => {
      active = false;
    };
  }, [mainViewShown, barComplete]);

  // The node ended under the main view: the unlock form starts it again.
  const restartNode = useCallback(() => {
    log('info', '===== USER CHOSE TO START THE STOPPED NODE =====');
    setNodeStatus(null);
    setRpcEndpoint(null);
    setRpcAuth(null);
    setError(null);
    setNotice(NODE_STOPPED_NOTICE);
    setStage('unlock');
  }, []);

  const finishRedemption = useCallback(() => {
    setInviteHandled(true);
    setPendingInvite(null);
    setInviteCode('');
  }, []);

  switch (stage) {
    case 'checking':
      return <CheckingScreen />;
    case 'error':
      return <ErrorScreen error={error} onRetry={reload} />;
    case 'unreadable':
      return (
        <UnreadableIdentity
          reason={unreadable?.reason ?? ''}
          file={unreadable?.file ?? null}
          network={network}
          error={error}
          onNetworkChange={(n) => void switchNetwork(n)}
          onStartFresh={() => void startFresh()}
          onRetry={reload}
        />
      );
    case 'unlock':
      return (
        <UnlockForm
          identity={identity}
          network={network}
          unlocking={unlocking}
          error={error}
          notice={notice}
          onSubmit={(typed) => void unlock(typed)}
          onNetworkChange={(n) => void switchNetwork(n)}
          onStartFresh={() => void startFresh()}
        />
      );
    case 'onboarding':
      return (
        <OnboardingForm
          network={network}
          onNetworkChange={(n) => void switchNetwork(n)}
          displayName={displayName}
          onDisplayNameChange={setDisplayName}
          password={password}
          onPasswordChange={setPassword}
          confirmPassword={confirmPassword}
          onConfirmPasswordChange={setConfirmPassword}
          creating={creating}
          error={error}
          inviteFieldShown={inviteFieldShown}
          onShowInviteField={() => setInviteFieldShown(true)}
          inviteCode={inviteCode}
          onInviteCodeChange={(code) => {
            setInviteCode(code);
            setInviteError(null);
          }}
          inviteError={inviteError}
          onSubmit={() => void createIdentity()}
        />
      );
    case 'starting':
      return <StartingScreen />;
    default:
      break;
  }
  if (!rpcEndpoint || !rpcAuth) return <WaitingScreen />;
  if (pendingInvite && !inviteHandled) {
    return (
      <InviteRedemption invite={pendingInvite} rpcEndpoint={rpcEndpoint} rpcAuth={rpcAuth} onDone={finishRedemption} />
    );
  }
  return (
    <div className="screen main-view">
      <StatusBar
        status={nodeStatus}
        identity={identity}
        network={network}
        onNetworkChange={(n) => void switchNetwork(n)}
        onStartNode={restartNode}
        ownName={ownName ?? null}
      />
      <AppGrid />
    </div>
  );
}
