// The wiki builds with the clients' shared configuration.
import { clientViteConfig } from 'korvalent-frontend/vite';

export default clientViteConfig({
  page: { title: 'Korvalent Wiki', description: 'Korvalent Wiki - Decentralized knowledge, no central servers' },
});
