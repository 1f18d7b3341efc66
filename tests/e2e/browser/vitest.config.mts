// The clients' built bundles in headless Chromium against the real stand-in
// node, run by CTest (tests/e2e/CMakeLists.txt), which names the builds and
// the programs in the environment.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { defineConfig } from 'vitest/config';

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: here,
  test: {
    environment: 'node',
    include: ['*.browser.e2e.ts'],
    // Chromium and the stand-in start on a machine that builds in parallel.
    testTimeout: 120_000,
    hookTimeout: 180_000,
  },
});
