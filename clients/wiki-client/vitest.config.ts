import { defineConfig } from 'vitest/config';

// jsdom gives the sanitizer the window it has in the web view, and the
// hostile-input tests a DOM parser to read the rendered HTML back.
export default defineConfig({
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
    // The property tests render thousands of documents: a loaded machine needs time.
    testTimeout: 60_000,
  },
});
