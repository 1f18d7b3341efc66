import { screen } from '@testing-library/react';
import { expect, it } from 'vitest';

import { startupFallback } from './startup.tsx';
import { render } from './testing/render';

it('starts on the full-screen wave loader', () => {
  render(startupFallback);
  const loader = screen.getByRole('status', { name: 'Loading Korvalent...' });
  expect(loader.classList).toContain('korvalent-wave-fullscreen');
  expect(loader.classList).toContain('korvalent-wave-large');
});
