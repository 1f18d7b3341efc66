// The search client's entry: one module script that mounts the client into "root".
import { LoadingScreen } from 'korvalent-frontend';
import { startClient } from 'korvalent-frontend/client';

import './search.css';

import { App } from './App';
import { logger } from './lib/logger';

startClient({
  client: 'search',
  app: <App />,
  fallback: <LoadingScreen title="Korvalent Search" message="Loading Korvalent..." hint="Getting things ready, this takes a moment" />,
  logger,
});
