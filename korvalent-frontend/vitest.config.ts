import { defineConfig } from 'vitest/config';

export default defineConfig({
  // A test build: actions mine at no more than 4 bits so that tests against
  // the regtest node (minimum 0) finish quickly. Never set in shipped builds.
  define: { __KORVALENT_TEST_POW_DIFFICULTY__: '4' },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/testing/vitest-setup.ts'],
    // The finaliser test forces collections; the events client is tested
    // with the platform's own WebSocket.
    execArgv: ['--expose-gc', '--experimental-websocket'],
    // The browser test starts Chromium; give a loaded machine time.
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
