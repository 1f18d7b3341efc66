// Seeds the demo network (korvalent-frontend/src/testing/demoNetwork.ts).
// The demo mines at the test builds' lowered difficulty, which a regtest
// node accepts, so that seeding takes seconds rather than minutes.
// Usage: node scripts/demo-seed.mjs --qn <qn> --data-dir <identity folder>
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { runMain } from '../korvalent-frontend/bench/tsRunner.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
await runMain(path.join(root, 'korvalent-frontend/src/testing/demoNetwork.ts'), [process.argv.slice(2)], {
  define: { __KORVALENT_TEST_POW_DIFFICULTY__: '4' },
});
