// The search client's entry: one module script that mounts the client into "root".
import { startClient } from 'korvalent-frontend/client';

import './search.css';

import { App } from './App';
import { searchProfile } from './profile';
import { logger } from './lib/logger';
import { startupFallback } from './startup';

startClient({
  profile: searchProfile,
  app: <App />,
  fallback: startupFallback,
  logger,
});
