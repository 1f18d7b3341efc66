// The feed's entry: one module script that mounts the client into "root".
import { LoadingScreen } from 'korvalent-frontend';
import { startClient } from 'korvalent-frontend/client';

import './feed.css';

import { App } from './App';
import { feedProfile } from './profile';
import { logger } from './lib/logger';

startClient({
  profile: feedProfile,
  app: <App />,
  fallback: <LoadingScreen title="Korvalent Feed" message="Initializing your curated feed..." hint="Getting things ready, this takes a moment" />,
  logger,
});
