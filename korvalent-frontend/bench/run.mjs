// Runs a TypeScript benchmark under Vite's module runner (Node cannot load
// TypeScript itself here). Usage: node bench/run.mjs bench/rpc-roundtrip.ts
// The runner is set up as Vite's runnerImport sets it up, but stays open
// until the benchmark's main() has ended: the runtime loads some of its
// modules only when first used (the Argon2 engines), through the runner.
import path from 'node:path';
import { createRunnableDevEnvironment, resolveConfig } from 'vite';

const file = process.argv[2] ?? 'bench/rpc-roundtrip.ts';
const conditions = ['node', ...(process.features.require_module ? ['module-sync'] : [])];
const config = await resolveConfig(
  {
    configFile: false,
    envDir: false,
    logLevel: 'error',
    cacheDir: process.cwd(),
    environments: {
      inline: { consumer: 'server', dev: { moduleRunnerTransform: true }, resolve: { external: true, mainFields: [], conditions } },
    },
  },
  'serve',
);
const environment = createRunnableDevEnvironment('inline', config, { runnerOptions: { hmr: { logger: false } }, hot: false });
await environment.init();
try {
  const module = await environment.runner.import(path.resolve(file));
  await module.main();
} finally {
  await environment.close();
}
