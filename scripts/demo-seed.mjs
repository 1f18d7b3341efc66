// Seeds the demo network (korvalent-frontend/src/testing/demoNetwork.ts)
// under Vite's module runner, since Node cannot load TypeScript itself here.
// The demo mines at the test builds' lowered difficulty, which a regtest
// node accepts, so that seeding takes seconds rather than minutes.
// Usage: node scripts/demo-seed.mjs --qn <qn> --data-dir <identity folder>
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { module } = await runnerImport(path.join(root, 'korvalent-frontend/src/testing/demoNetwork.ts'), {
  configFile: false,
  logLevel: 'error',
  define: { __KORVALENT_TEST_POW_DIFFICULTY__: '4' },
});
await module.main(process.argv.slice(2));
