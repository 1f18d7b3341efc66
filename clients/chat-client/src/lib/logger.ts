// The chat's one logger: entries reach the shell page (and so the log file)
// when embedded, the console otherwise.
import { createLogger } from 'korvalent-frontend';

export const logger = createLogger('chat-client');
