// One client's start: its module workers, then the component tree mounted
// into "root" with the runtime's providers in their fixed order, from the
// outside in: the client's profile, the error boundary, the core loader with
// the client's loading screen, the node connection, the node-held identity
// (where the profile asks for it), then the client's application, under the
// notice of a node that cannot be reached (unless the profile says it elsewhere). Inside the application, `ClientRouter`
// gives the router its base and takes the routes the shell page delivers.
import type { ReactNode } from 'react';
import type { Root } from 'react-dom/client';
import { BrowserRouter, Route, Routes } from 'react-router-dom';

import { ErrorBoundary } from '../components/ErrorBoundary';
import { NodeDownNotice } from '../components/NodeDownNotice';
import { mountClient } from './bootstrap';
import { useNodeRemoteSigner } from '../hooks/useRemoteSigner';
import type { Logger } from '../shared/logger';
import { KorvalentProvider } from '../providers/KorvalentProvider';
import { NodeIdentityProvider } from '../providers/NodeIdentityProvider';
import { RpcProvider, rpcProviderOptions } from '../providers/RpcProvider';
import { NavListener, Redirect, routerBasename } from './navigation';
import { ClientProfileContext, type ClientProfile } from './profile';
import { startClientWorkers } from './workers';

export interface ClientRootProps {
  /** The client's differences from the others, provided to the whole tree. */
  profile: ClientProfile;
  /** Shown until the core is loaded (and after it failed to load). */
  fallback: ReactNode;
  /** The client logger (forum, feed, wiki); without one, start-up messages go to the console. */
  logger?: Logger;
  children?: ReactNode;
}

function NodeSigner(): null {
  useNodeRemoteSigner();
  return null;
}

/** The providers every client mounts around its application. */
export function ClientRoot({ profile, fallback, logger, children }: ClientRootProps): ReactNode {
  const defaults = profile.root;
  const log = logger ?? console;
  const app = defaults.nodeIdentity ? (
    <NodeIdentityProvider>
      {defaults.nodeSigner && <NodeSigner />}
      {children}
    </NodeIdentityProvider>
  ) : (
    children
  );
  return (
    <ClientProfileContext.Provider value={profile}>
      <ErrorBoundary options={profile.errorPage} logError={logger ? (message, details) => logger.error(message, details) : undefined}>
        <KorvalentProvider
          fallback={fallback}
          onLoad={() => log.info(defaults.loadedMessage)}
          onError={(error) => log.error('WASM initialization failed:', error)}
        >
          <RpcProvider options={rpcProviderOptions(profile)}>
            {!defaults.noNodeDownStrip && <NodeDownNotice />}
            {app}
          </RpcProvider>
        </KorvalentProvider>
      </ErrorBoundary>
    </ClientProfileContext.Provider>
  );
}

export interface StartClientOptions extends Omit<ClientRootProps, 'children'> {
  app: ReactNode;
  /** Logged with the page's start record (the forum's "===== FORUM CLIENT STARTED ====="). */
  startBanner?: string;
  /** Log uncaught errors and unhandled rejections page-wide through the logger. */
  logGlobalErrors?: boolean;
}

/** A client's entry module in one call. */
export function startClient({ app, startBanner, logGlobalErrors, ...root }: StartClientOptions): Root {
  startClientWorkers(root.logger);
  return mountClient(<ClientRoot {...root}>{app}</ClientRoot>, {
    logger: root.logger,
    startBanner,
    logGlobalErrors,
  });
}

/**
 * The client's router: history mode under the client's folder ("/client/"
 * inside its shell, the whole origin alone), following the routes the shell
 * page delivers (only those among `routes`, the client's route patterns,
 * when given).
 */
export function ClientRouter({ children, routes }: { children?: ReactNode; routes?: readonly string[] }): ReactNode {
  return (
    <BrowserRouter basename={routerBasename(window.location.pathname)} future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
      <NavListener routes={routes} />
      {children}
    </BrowserRouter>
  );
}

/** One page of a client's route table. */
export interface ClientPage {
  /** The route pattern ("/spaces/:spaceId"). */
  path: string;
  element: ReactNode;
}

/** The route patterns of `pages`, for `ClientRouter` to take delivered routes by. */
export function routePatterns(pages: readonly ClientPage[]): readonly string[] {
  return pages.map((page) => page.path);
}

/** A client's route table: its pages, and the home page for a path it does not know. */
export function ClientRoutes({ pages }: { pages: readonly ClientPage[] }): ReactNode {
  return (
    <Routes>
      {pages.map(({ path, element }) => (
        <Route key={path} path={path} element={element} />
      ))}
      <Route path="*" element={<Redirect to="/" />} />
    </Routes>
  );
}
