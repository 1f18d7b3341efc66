// The start-up screen as the entry module mounts it: the client's tree in
// "root", the wave loader shown while the WebAssembly core loads.
import { screen } from '@testing-library/react';
import { setWasmSource } from 'korvalent-frontend';
import { expect, it } from 'vitest';

it('mounts into "root" on the full-screen wave loader while the core loads', async () => {
  // A core that is still loading keeps the start-up screen up for as long as the test looks.
  setWasmSource(() => new Promise(() => undefined));
  document.body.innerHTML = '<div id="root"></div>';
  await import('./main.tsx');
  const loader = await screen.findByRole('status', { name: 'Loading Korvalent...' });
  expect(loader.closest('#root')).toBeTruthy();
  expect(loader.classList).toContain('korvalent-wave-fullscreen');
  expect(loader.classList).toContain('korvalent-wave-large');
});
