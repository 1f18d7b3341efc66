// The forum's entry: one module script that mounts the client into "root".
import {
  ErrorBoundary,
  KorvalentProvider,
  LoadingScreen,
  mountClient,
  NodeIdentityProvider,
  RPC_PROVIDER_CLIENT_OPTIONS,
  RpcProvider,
} from 'korvalent-frontend';

import './forum.css';

import { App } from './App';
import { logger } from './lib/logger';
import { startWorkers } from './workers';

startWorkers();

mountClient(
  <ErrorBoundary client="forum" logError={(message, details) => logger.error(message, details)}>
    <KorvalentProvider
      fallback={<LoadingScreen title="Korvalent" message="Initializing decentralized forum..." hint="Loading WASM modules" />}
      onLoad={() => logger.info('WASM modules loaded successfully')}
      onError={(error) => logger.error('WASM initialization failed:', error)}
    >
      <RpcProvider options={RPC_PROVIDER_CLIENT_OPTIONS.forum}>
        <NodeIdentityProvider>
          <App />
        </NodeIdentityProvider>
      </RpcProvider>
    </KorvalentProvider>
  </ErrorBoundary>,
  { logger, startBanner: '===== FORUM CLIENT STARTED =====', logGlobalErrors: true },
);
