// The forum's entry: one module script that mounts the client into "root".
import { LoadingScreen } from 'korvalent-frontend';
import { startClient } from 'korvalent-frontend/client';

import './forum.css';

import { App } from './App';
import { forumProfile } from './profile';
import { logger } from './lib/logger';

startClient({
  profile: forumProfile,
  app: <App />,
  fallback: <LoadingScreen title="Korvalent" message="Initializing decentralized forum..." hint="Getting things ready, this takes a moment" />,
  logger,
  startBanner: '===== FORUM CLIENT STARTED =====',
  logGlobalErrors: true,
});
