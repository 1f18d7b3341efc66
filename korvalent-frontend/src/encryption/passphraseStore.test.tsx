// @vitest-environment jsdom
// The passphrase store's views, with the real store sealed under a key in IndexedDB.
import 'fake-indexeddb/auto';
import { act, cleanup, render, screen } from '@testing-library/react';
import { useLayoutEffect, type ReactNode } from 'react';
import { afterEach, expect, it } from 'vitest';

import { PassphraseStore, usePassphraseStore } from './passphraseStore';
import { indexedDbKeyProvider } from './protectionKey';

afterEach(cleanup);

it('a view shows a change made between its render and its subscription', async () => {
  // The store's first load can end there: its change must not be lost.
  localStorage.clear();
  const store = new PassphraseStore({ keyProvider: indexedDbKeyProvider(`passphrase-view-${Math.random()}`) });
  await store.ready;
  await store.setDefaultPassphrase('correct horse');

  // A child's layout effect runs after the view rendered and before its
  // passive effects, where a subscription made in an effect would start.
  function Clears(): null {
    useLayoutEffect(() => void store.clearAll(), []);
    return null;
  }
  function View(): ReactNode {
    const shown = usePassphraseStore(store).defaultPassphrase ?? 'no default';
    return (
      <p>
        {shown}
        <Clears />
      </p>
    );
  }
  await act(async () => {
    render(<View />);
  });
  expect(screen.getByText('no default')).toBeTruthy();
});
