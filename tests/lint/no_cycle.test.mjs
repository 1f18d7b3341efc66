// The workspace's lint configuration refuses a circle of imports, type-only
// ones included, over real files; a test file that imports both sides of
// nothing circular is left alone. The runtime's folders keep their layers.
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
    const results = await eslint.lintFiles(['.']);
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

test('a runtime folder that imports from a later layer is refused, one from an earlier layer is not', async () => {
  const messages = await lint({
    'korvalent-frontend/src/shared/encoding.ts': 'export const hex = (b: number): string => b.toString(16);\n',
    'korvalent-frontend/src/rpc/rpc.ts':
      "import { hex } from '../shared/encoding';\nimport { spamCode } from '../spam/spam';\nexport const call = (): string => hex(spamCode);\n",
    'korvalent-frontend/src/spam/spam.ts': 'export const spamCode = 7;\n',
    'korvalent-frontend/src/content/options.ts':
      "import type { ClientName } from '../client/profile';\nimport type { Frame } from '../client/frame';\nexport type Options = { name: ClientName; frame: Frame };\n",
    'korvalent-frontend/src/client/profile.ts': "export type ClientName = 'forum';\n",
    'korvalent-frontend/src/client/frame.ts': 'export type Frame = number;\n',
    'korvalent-frontend/src/components/Card.ts': "import { call } from '../rpc/rpc';\nexport const card = call();\n",
  });
  assert.deepEqual(messages, [
    'korvalent-frontend/src/content/options.ts:2 import-x/no-restricted-paths',
    'korvalent-frontend/src/rpc/rpc.ts:2 import-x/no-restricted-paths',
  ]);
});
