import { defineConfig } from 'vite';

// The page and its one script are embedded under fixed names ("/index.html",
// "/embed.js"), and the content-security policy admits no inline script: the
// bridge is emitted as one file without a hash, and nothing is inlined.
export default defineConfig({
  base: './',
  build: {
    target: 'es2022',
    modulePreload: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: 'embed.js',
        chunkFileNames: 'embed-[name].js',
        assetFileNames: '[name][extname]',
      },
    },
  },
});
