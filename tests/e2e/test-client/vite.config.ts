import { defineConfig } from 'vite';

// Served under "/client/" of a shell build whose policy admits no inline
// script: relative paths, one script file, nothing inlined.
export default defineConfig({
  base: './',
  build: {
    target: 'es2022',
    modulePreload: false,
    assetsInlineLimit: 0,
  },
});
