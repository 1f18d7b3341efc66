// The chat's entry: one module script that mounts the client into "root".
import { Loading } from 'korvalent-frontend';
import { startClient } from 'korvalent-frontend/client';

import './chat.css';

import { App } from './App';
import { chatProfile } from './profile';
import { logger } from './lib/logger';

startClient({
  profile: chatProfile,
  app: <App />,
  fallback: <Loading />,
  logger,
});
