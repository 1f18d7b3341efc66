// The forum builds with the clients' shared configuration.
import { clientViteConfig } from 'korvalent-frontend/vite';

export default clientViteConfig({
  page: { title: 'Korvalent Forum', description: 'Korvalent Forum - Decentralized Discussion Platform' },
});
