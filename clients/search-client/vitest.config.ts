import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts'],
    // The property tests render thousands of documents: a loaded machine needs time.
    testTimeout: 60_000,
  },
});
