// The search client builds with the clients' shared configuration.
import { clientViteConfig } from 'korvalent-frontend/vite';

export default clientViteConfig({
  page: { title: 'Korvalent Search', description: 'Korvalent Search - Discover content across the decentralized network' },
});
