// The wiki's entry: one module script that mounts the client into "root".
import { WaveLoader } from 'korvalent-frontend';
import { startClient } from 'korvalent-frontend/client';

import './wiki.css';

import { App } from './App';
import { wikiProfile } from './profile';
import { logger } from './lib/logger';

startClient({
  profile: wikiProfile,
  app: <App />,
  fallback: <WaveLoader size="large" fullScreen text="Loading Korvalent Wiki..." />,
  logger,
});
