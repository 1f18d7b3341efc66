// Runs a TypeScript module's main() under Vite's module runner (Node cannot
// load TypeScript itself here), for the benchmarks and the demo's seeding.
// The runner is set up as Vite's runnerImport sets it up, but stays open
// until main() has ended: the runtime loads some of its modules only when
// first used (the Argon2 engines), through the runner.
import { createRunnableDevEnvironment, resolveConfig } from 'vite';

/** Imports `file` and awaits its `main(...args)`; `define` as in Vite's configuration. */
export async function runMain(file, args = [], { define } = {}) {
  const conditions = ['node', ...(process.features.require_module ? ['module-sync'] : [])];
  const config = await resolveConfig(
    {
      configFile: false,
      envDir: false,
      logLevel: 'error',
      cacheDir: process.cwd(),
      define,
      environments: {
        inline: { consumer: 'server', dev: { moduleRunnerTransform: true }, resolve: { external: true, mainFields: [], conditions } },
      },
    },
    'serve',
  );
  const environment = createRunnableDevEnvironment('inline', config, { runnerOptions: { hmr: { logger: false } }, hot: false });
  await environment.init();
  try {
    const module = await environment.runner.import(file);
    return await module.main(...args);
  } finally {
    await environment.close();
  }
}
