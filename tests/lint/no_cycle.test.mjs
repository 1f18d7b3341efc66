// The workspace's lint configuration refuses a circle of imports, type-only
// ones included, over real files; a test file that imports both sides of
// nothing circular is left alone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

async function lint(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lint-config-'));
  try {
    for (const [name, text] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      fs.writeFileSync(path.join(dir, name), text);
    }
    const eslint = new ESLint({ cwd: dir, overrideConfigFile: path.join(repo, 'eslint.config.mjs') });
    const results = await eslint.lintFiles(['src']);
    return results
      .flatMap((r) => r.messages.map((m) => `${path.relative(dir, r.filePath)}:${m.line} ${m.ruleId ?? m.message}`))
      .sort();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('a circle of imports is refused, also when it runs through type-only imports', async () => {
  const messages = await lint({
    'src/a.ts': "import type { C } from './c';\nexport type A = C | 1;\n",
    'src/b.ts': "import { a } from './d';\nexport const b: number = a;\n",
    'src/c.ts': "import type { A } from './a';\nimport { b } from './b';\nexport type C = A | typeof b;\n",
    'src/d.ts': 'export const a = 1;\n',
    'src/a.test.ts': "import type { A } from './a';\nimport { b } from './b';\nexport const t: A | number = b;\n",
  });
  assert.deepEqual(messages, ['src/a.ts:1 import-x/no-cycle', 'src/c.ts:1 import-x/no-cycle']);
});
