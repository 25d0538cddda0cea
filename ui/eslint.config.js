// Lint rules for the interface: ESLint's and typescript-eslint's recommended
// sets, the rules of hooks, and node's globals for the scripts run by node.
// Formatting is Prettier's (npm run format), so no style rule is set here.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    // `const { dropped, ...rest } = value` is how a field is left out.
    rules: { '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }] },
  },
  {
    files: ['src/**/*.{ts,tsx}', 'tests/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: reactHooks.configs.recommended.rules,
  },
  {
    files: ['tests/**/*.{ts,tsx}', 'e2e/**/*.mjs', '*.{js,ts}'],
    languageOptions: { globals: globals.node },
  },
  {
    // Code the e2e scripts hand to page.evaluate runs in the page.
    files: ['e2e/**/*.mjs'],
    languageOptions: { globals: globals.browser },
  },
);
