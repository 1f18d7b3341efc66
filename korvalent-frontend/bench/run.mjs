// Runs a TypeScript benchmark under Vite's module runner (Node cannot load
// TypeScript itself here). Usage: node bench/run.mjs bench/rpc-roundtrip.ts
import path from 'node:path';
import { runnerImport } from 'vite';

const file = process.argv[2] ?? 'bench/rpc-roundtrip.ts';
const { module } = await runnerImport(path.resolve(file), { configFile: false, logLevel: 'error' });
await module.main();
