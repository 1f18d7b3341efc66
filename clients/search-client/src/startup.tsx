// What the search shows while the WebAssembly core loads: the runtime's
// full-screen wave loader, as the wiki does.
import { WaveLoader } from 'korvalent-frontend';

export const startupFallback = <WaveLoader size="large" fullScreen text="Loading Korvalent..." />;
