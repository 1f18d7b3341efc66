import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    // The finaliser test forces collections.
    execArgv: ['--expose-gc'],
    // The browser test starts Chromium; give a loaded machine time.
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
