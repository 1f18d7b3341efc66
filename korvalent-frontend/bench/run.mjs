// Runs a TypeScript benchmark's main(). Usage: node bench/run.mjs bench/rpc-roundtrip.ts
import path from 'node:path';

import { runMain } from './tsRunner.mjs';

await runMain(path.resolve(process.argv[2] ?? 'bench/rpc-roundtrip.ts'));
