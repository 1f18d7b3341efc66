// Tests mine at no more than 4 bits against the regtest stand-in (minimum
// 0), so that a channel is created in a moment. Builds never read this file.
import { clientViteConfig } from 'korvalent-frontend/vite';

export default clientViteConfig({ extend: { define: { __KORVALENT_TEST_POW_DIFFICULTY__: '4' } } });
