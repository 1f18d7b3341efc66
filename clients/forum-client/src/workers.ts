// The forum's passphrase deriver, off the page thread where workers exist
// (the mining workers start with the client root).
import { createClientKeyDeriver } from 'korvalent-frontend/client';

import { logger } from './lib/logger';

export const forumKeyDeriver = createClientKeyDeriver(logger);
