// The demo seeder's test, run by CTest (tests/e2e/CMakeLists.txt), which
// names the stand-in in the environment.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { defineConfig } from 'vitest/config';

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: here,
  test: {
    environment: 'node',
    include: ['*.e2e.ts'],
    // Seeding mines a few dozen actions on a machine that builds in parallel.
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
});
