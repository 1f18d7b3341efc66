// The chat builds with the clients' shared configuration.
import { clientViteConfig } from 'korvalent-frontend/vite';

export default clientViteConfig({
  page: { title: 'Korvalent Chat', description: 'Korvalent Chat - servers, channels and messages on a peer-to-peer network' },
});
