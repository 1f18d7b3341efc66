import { fileURLToPath } from 'node:url';

import { defineConfig } from 'vitest/config';

// The page takes the shared runtime's formats module by module, so that the
// bundle holds only what the page uses and none of the runtime's providers.
const runtimeLib = fileURLToPath(new URL('../../korvalent-frontend/src/lib', import.meta.url));
// Tests also take the runtime's stand-in node launcher.
const runtimeTesting = fileURLToPath(new URL('../../korvalent-frontend/src/testing', import.meta.url));

// The build output is compiled into lanternhub's asset table (the build
// passes the output folder), so it must not depend on anything outside the
// page's own origin.
export default defineConfig({
  base: '/',
  resolve: {
    alias: [
      { find: /^korvalent-frontend\/lib\/(.*)$/, replacement: `${runtimeLib}/$1` },
      { find: /^korvalent-frontend\/testing\/(.*)$/, replacement: `${runtimeTesting}/$1` },
    ],
  },
  build: {
    assetsDir: 'assets',
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/testing/setup.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
