// The feed builds with the clients' shared configuration.
import { clientViteConfig } from 'korvalent-frontend/vite';

export default clientViteConfig({
  page: { title: 'Korvalent Feed', description: 'Korvalent Feed - Your Curated Decentralized Feed' },
});
