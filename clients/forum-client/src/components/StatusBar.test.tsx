import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { KeyboardNavigationProvider } from 'korvalent-frontend';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, expect, it, vi } from 'vitest';

import { StatusBar } from './StatusBar';

// The bar's node figures are beside the point here; the node is never asked.
vi.mock('../lib/syncStatus', () => ({
  useSyncStatus: () => ({
    syncStatus: { state: 'offline', peerCount: 0, storageMB: 0, storageTargetMB: 0 },
    connected: false,
    refresh: async () => {},
  }),
}));

afterEach(cleanup);

it('opens the keyboard shortcuts from the status bar', () => {
  render(
    <MemoryRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
      <KeyboardNavigationProvider client="forum">
        <StatusBar />
      </KeyboardNavigationProvider>
    </MemoryRouter>,
  );
  expect(screen.queryByRole('dialog')).toBeNull();
  act(() => {
    fireEvent.click(screen.getByRole('button', { name: /keyboard shortcuts/i }));
  });
  const dialog = screen.getByRole('dialog', { name: 'Keyboard Shortcuts' });
  expect(dialog.textContent).toContain('New thread');
  expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
});
