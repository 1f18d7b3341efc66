import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import {
  BLOCKLIST_STORAGE_KEY,
  getDecryptedMedia,
  PassphraseStore,
  resetBlocklistStores,
  setDecryptedMedia,
} from 'korvalent-frontend';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { connect, double, TestRpcProvider } from 'korvalent-frontend/testing';
import { PREFERENCES_KEY, PreferencesProvider, usePreferences } from '../providers/PreferencesProvider';
import { CLEAR_PASSPHRASES_QUESTION, RESET_QUESTION, SettingsPage } from './Settings';
import { render } from '../testing/render';
import { standInFor } from '../testing/standIn';

// One protection key for the test file, as the shell would hand the page one.
const key = crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
const newStore = () => new PassphraseStore({ keyProvider: () => key, storage: localStorage });
let store: PassphraseStore;

/** What another page of the forum (the space view) reads of the preferences. */
function Reader(): ReactNode {
  const { preferences } = usePreferences();
  return <output data-testid="reader">{`${preferences.threadOrdering} ${preferences.threadsPerPage} ${preferences.storageTargetMB}`}</output>;
}

function show() {
  return render(
    <TestRpcProvider value={double.context}>
      <PreferencesProvider>
        <SettingsPage passphraseStore={store} />
        <Reader />
      </PreferencesProvider>
    </TestRpcProvider>,
  );
}

const section = (name: string) => screen.getByRole('region', { name });
const stored = () => JSON.parse(localStorage.getItem(PREFERENCES_KEY) ?? 'null') as unknown;
const reader = () => screen.getByTestId('reader').textContent;
const dialog = () => screen.getByRole('alertdialog');

beforeEach(async () => {
  localStorage.clear();
  resetBlocklistStores();
  store = newStore();
  await store.ready;
});
afterEach(() => {
  cleanup();
  double.context = { rpc: null, connected: false };
});

describe('the settings page', () => {
  it('shows its sections in order', () => {
    show();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Settings');
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual([
      'Display',
      'Encryption',
      'Storage',
      'Keyboard Shortcuts',
      'Blocklist',
      'Blocked Content',
      'Node & Network',
      'Node Debug Info',
      'Reset',
    ]);
    expect(section('Keyboard Shortcuts').textContent).toBe(
      'Keyboard ShortcutsPress ? anywhere to view all keyboard shortcuts.j / kNavigate up/downEnterOpen selectednNew threadrReply/Focus search',
    );
  });

  it('stores every display and storage change at once; a new page load applies them', () => {
    const first = show();
    expect((screen.getByLabelText('Default Thread Ordering') as HTMLSelectElement).value).toBe('newest');
    expect([...(screen.getByLabelText('Default Thread Ordering') as HTMLSelectElement).options].map((o) => [o.value, o.text])).toEqual([
      ['newest', 'Newest'],
      ['oldest', 'Oldest'],
      ['replies', 'Most Replies'],
      ['active', 'Most Active'],
    ]);
    expect([...(screen.getByLabelText('Threads Per Page') as HTMLSelectElement).options].map((o) => o.value)).toEqual(['10', '25', '50', '100']);
    const slider = screen.getByLabelText('Storage Target (MB)') as HTMLInputElement;
    expect([slider.min, slider.max, slider.step, slider.value]).toEqual(['100', '2000', '100', '500']);
    expect(section('Storage').textContent).toContain('500 MB');

    fireEvent.change(screen.getByLabelText('Default Thread Ordering'), { target: { value: 'replies' } });
    fireEvent.change(screen.getByLabelText('Threads Per Page'), { target: { value: '50' } });
    fireEvent.change(slider, { target: { value: '1200' } });
    expect(stored()).toEqual({ threadOrdering: 'replies', threadsPerPage: 50, storageTargetMB: 1200 });
    expect(reader()).toBe('replies 50 1200');
    expect(section('Storage').textContent).toContain('1200 MB');

    first.unmount();
    show();
    expect((screen.getByLabelText('Default Thread Ordering') as HTMLSelectElement).value).toBe('replies');
    expect((screen.getByLabelText('Threads Per Page') as HTMLSelectElement).value).toBe('50');
    expect((screen.getByLabelText('Storage Target (MB)') as HTMLInputElement).value).toBe('1200');
    expect(reader()).toBe('replies 50 1200');
  });

  it('saves, shows, hides and clears the default passphrase, sealed in storage', async () => {
    show();
    const input = screen.getByPlaceholderText('Enter passphrase...');
    const save = screen.getByRole('button', { name: 'Save' });
    expect(input.getAttribute('type')).toBe('password');
    expect(save).toHaveProperty('disabled', true);
    fireEvent.change(input, { target: { value: '   ' } });
    expect(save).toHaveProperty('disabled', true);
    fireEvent.change(input, { target: { value: '  correct horse  ' } });
    fireEvent.click(save);

    const field = (await screen.findByLabelText('Default Passphrase')) as HTMLInputElement;
    await waitFor(() => expect(field.value).toBe('correct horse'));
    expect(field.readOnly).toBe(true);
    expect(field.type).toBe('password');
    fireEvent.click(screen.getByRole('button', { name: 'Show' }));
    expect(field.type).toBe('text');
    fireEvent.click(screen.getByRole('button', { name: 'Hide' }));
    expect(field.type).toBe('password');
    // Stored sealed, and read back by the next page load.
    await waitFor(async () => {
      const next = newStore();
      await next.ready;
      expect(next.defaultPassphrase).toBe('correct horse');
    });
    expect(JSON.stringify({ ...localStorage })).not.toContain('correct horse');

    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(await screen.findByPlaceholderText('Enter passphrase...')).toHaveProperty('value', '');
    expect(store.hasDefaultPassphrase()).toBe(false);
  });

  it('"Clear All" asks first; confirmed, it removes every passphrase and then the decrypted images', async () => {
    await store.setDefaultPassphrase('default one');
    await store.savePassphrase('sha256:aa', 'per post');
    setDecryptedMedia('sha256:img', 'data:image/png;base64,AA==');
    show();
    fireEvent.click(screen.getByRole('button', { name: 'Clear All' }));
    expect(screen.getByRole('alertdialog', { name: CLEAR_PASSPHRASES_QUESTION })).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(store.defaultPassphrase).toBe('default one');
    expect(store.getStoredIds()).toEqual(['sha256:aa']);

    fireEvent.click(screen.getByRole('button', { name: 'Clear All' }));
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Clear All' }));
    await waitFor(() => expect(getDecryptedMedia('sha256:img')).toBeUndefined());
    expect(store.defaultPassphrase).toBeNull();
    expect(store.getStoredIds()).toEqual([]);
    expect(await screen.findByPlaceholderText('Enter passphrase...')).toBeTruthy();
    const next = newStore();
    await next.ready;
    expect([next.defaultPassphrase, next.getStoredIds()]).toEqual([null, []]);
  });

  it('"Reset to Defaults" asks first and brings back Newest, 25 and 500 MB, leaving passphrases and blocks', async () => {
    await store.setDefaultPassphrase('keep me');
    localStorage.setItem(BLOCKLIST_STORAGE_KEY, JSON.stringify({ users: [{ id: 'ab'.repeat(32), type: 'user', blockedAt: 1 }] }));
    localStorage.setItem(PREFERENCES_KEY, JSON.stringify({ threadOrdering: 'active', threadsPerPage: 100, storageTargetMB: 2000 }));
    show();
    expect(reader()).toBe('active 100 2000');
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    expect(screen.getByRole('alertdialog', { name: RESET_QUESTION })).toBeTruthy();
    // Escape declines like Cancel.
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(reader()).toBe('active 100 2000');

    fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Reset to Defaults' }));
    expect(reader()).toBe('newest 25 500');
    expect((screen.getByLabelText('Threads Per Page') as HTMLSelectElement).value).toBe('25');
    expect(localStorage.getItem(PREFERENCES_KEY)).toBeNull();
    expect((screen.getByLabelText('Default Passphrase') as HTMLInputElement).value).toBe('keep me');
    expect(within(section('Blocklist')).getByTitle('ab'.repeat(32))).toBeTruthy();
  });

  it('lists the blocked content and unblocks it', () => {
    const user = 'cd'.repeat(32);
    localStorage.setItem(BLOCKLIST_STORAGE_KEY, JSON.stringify({ users: [{ id: user, type: 'user', blockedAt: 1 }] }));
    show();
    const blocklist = section('Blocklist');
    expect(blocklist.textContent).toContain('Manage your blocked users, posts, spaces, and replies.');
    fireEvent.click(within(blocklist).getByRole('button', { name: 'Unblock' }));
    expect(blocklist.textContent).toContain("You haven't blocked anything yet.");
    expect(JSON.parse(localStorage.getItem(BLOCKLIST_STORAGE_KEY) ?? '{}')).toMatchObject({ users: [] });
  });
});

describe('the settings page against the stand-in node', () => {
  const standIn = standInFor();

  it('shows the node diagnostics', async () => {
    connect(standIn.rpc());
    show();
    const node = section('Node & Network');
    expect(node.textContent).toContain('Debug information about the node connection and network status.');
    await waitFor(() => expect(node.textContent).toMatch(/RPC ConnectedYesSync StatesyncedChain Height\d+/), { timeout: 20_000 });
    await act(async () => {});
  }, 60_000);
});
