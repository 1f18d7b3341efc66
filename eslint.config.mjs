// Lint for every web package of the workspace: the recommended JavaScript and
// TypeScript rules and the React hooks rules, all as errors, no circle of
// imports (type-only ones count: a circle of types is still a set of modules
// that can only be read together), and the runtime's folders in layers.
import js from '@eslint/js';
import importX, { createNodeResolver } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import { defineConfig, globalIgnores } from 'eslint/config';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The runtime's folders (korvalent-frontend/src), lowest first. A folder may
// import from its own layer and the layers before it, never from a later one:
//   base types and utilities < the WebAssembly core < identifiers < node
//   transport < proof of work < encryption < signed actions < the features,
//   each only from the features before it (identity < private spaces <
//   direct messages < profiles < sponsorship < spam < media <
//   blocklist < content < node reads) < the user interface (components, hooks, providers,
//   pages, the client's frame, which use each other freely) < the package's
//   entries and the workers.
// `allow` names the few files of a later layer a folder may still use.
const LAYERS = [
  { folders: ['types'] },
  { folders: ['shared', 'styles'] },
  { folders: ['wasm'] },
  { folders: ['ids'] },
  { folders: ['rpc'] },
  { folders: ['pow'] },
  { folders: ['encryption'] },
  { folders: ['signing'] },
  { folders: ['identity'] },
  { folders: ['privateSpaces'] },
  { folders: ['dm'] },
  { folders: ['profile'] },
  { folders: ['sponsorship'] },
  { folders: ['spam'] },
  { folders: ['media'] },
  { folders: ['blocklist'] },
  // The content options name the client they are for.
  { folders: ['content'], allow: ['client/profile.ts'] },
  { folders: ['reads'] },
  { folders: ['components', 'hooks', 'providers', 'pages', 'client'] },
  { folders: ['*.{ts,tsx}', 'workers', 'testing'] },
];

// Globs over absolute paths, so that the zones hold wherever the checkout
// sits (outside any folder named with a leading dot, which "**" does not
// enter) and whatever folder eslint runs from.
const runtimePath = (p) => `/**/korvalent-frontend/src/${p.includes('.') ? p : `${p}/**`}`;
const layerZones = LAYERS.slice(0, -1).map((layer, i) => ({
  target: layer.folders.map(runtimePath),
  from: LAYERS.slice(i + 1).flatMap((later) => later.folders.map(runtimePath)),
  except: (layer.allow ?? []).map(runtimePath),
  message: `The runtime's ${layer.folders.join(', ')} may import only from its own layer and those before it (LAYERS in eslint.config.mjs).`,
}));

export default defineConfig([
  globalIgnores([
    '**/node_modules/',
    '**/dist/',
    'build/',
    'build-*/',
    // Generated modules (packed WebAssembly).
    'korvalent-frontend/src/pow/argon2idFillModule.ts',
    'korvalent-frontend/src/pow/argon2idModule.ts',
  ]),
  {
    files: ['**/*.{ts,tsx,mts}'],
    extends: [js.configs.recommended, tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: {
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      'react-hooks/exhaustive-deps': 'error',
      // The recommended set also carries the React Compiler's diagnostics;
      // nothing here is compiled by it, and they refuse plain React 18
      // forms the clients rely on (a read started from an effect setting
      // its loading flag, refs read while rendering a callback).
      'react-hooks/set-state-in-effect': 'off',
      'react-hooks/refs': 'off',
      'react-hooks/immutability': 'off',
      'react-hooks/globals': 'off',
      'react-hooks/purity': 'off',
      'react-hooks/use-memo': 'off',
      'react-hooks/preserve-manual-memoization': 'off',
      'react-hooks/incompatible-library': 'off',
      // An unused argument named with a leading "_" is one an interface asks for.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    files: ['**/*.{ts,tsx,mts}'],
    ignores: ['**/*.test.{ts,tsx}', '**/testing/**'],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.mts', '.js', '.mjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx', '.mts'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.mts', '.js', '.mjs'] })],
    },
    rules: {
      'import-x/no-cycle': ['error', { includeTypes: true, ignoreExternal: true }],
      'import-x/no-restricted-paths': ['error', { basePath: '/', zones: layerZones }],
    },
  },
  {
    files: ['**/*.{js,mjs}'],
    extends: [js.configs.recommended],
    languageOptions: {
      globals: { ...globals.browser, ...globals.node },
    },
  },
]);
