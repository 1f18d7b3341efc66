import { defineConfig } from 'vitest/config';

// The build output is compiled into lanternhub's asset table (the build
// passes the output folder), so it must not depend on anything outside the
// page's own origin.
export default defineConfig({
  base: '/',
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
