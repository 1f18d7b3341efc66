import { render, screen } from '@testing-library/react';
import { expect, it } from 'vitest';

import { startupFallback } from './startup.tsx';

it('starts on the full-screen wave loader', () => {
  render(startupFallback);
  const loader = screen.getByRole('status', { name: 'Loading Korvalent...' });
  expect(loader.classList).toContain('korvalent-wave-fullscreen');
  expect(loader.classList).toContain('korvalent-wave-large');
});
