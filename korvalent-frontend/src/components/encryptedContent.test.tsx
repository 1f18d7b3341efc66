// @vitest-environment jsdom
// The encrypted-content view with the real passphrase store (sealed in
// localStorage under a key in IndexedDB) and real envelopes.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { encryptPost } from '../encryption/encryption';
import { PassphraseStore } from '../encryption/passphraseStore';
import { indexedDbKeyProvider } from '../encryption/protectionKey';
import { DecryptedBadge, EncryptedBadge, EncryptedContent } from './EncryptedContent';

let store: PassphraseStore;
beforeEach(async () => {
  localStorage.clear();
  store = new PassphraseStore({ keyProvider: indexedDbKeyProvider(`encrypted-view-${Math.random()}`) });
  await store.ready;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const quiet = () => vi.spyOn(console, 'warn').mockImplementation(() => {});

function show(body: string, title = '[Encrypted Post]') {
  const onDecrypted = vi.fn();
  const onLocked = vi.fn();
  render(
    <EncryptedContent contentId="sha256:aa" body={body} title={title} passphraseStore={store} onDecrypted={onDecrypted} onLocked={onLocked} />,
  );
  return { onDecrypted, onLocked };
}

describe('EncryptedContent', () => {
  it('shows a body that is not an envelope as it is', () => {
    show('plain words', 'A title');
    expect(screen.getByRole('heading', { name: 'A title' })).toBeTruthy();
    expect(screen.getByText('plain words')).toBeTruthy();
  });

  it('opens with the stored default passphrase by itself', async () => {
    await store.setDefaultPassphrase('shared secret');
    const post = await encryptPost('Hidden title', 'Hidden body', 'shared secret');
    const { onDecrypted } = show(post.body);
    await screen.findByRole('heading', { name: 'Hidden title' }, { timeout: 20_000 });
    expect(screen.getByText('Hidden body')).toBeTruthy();
    expect(screen.getByTitle('Decrypted with your passphrase').textContent).toContain('Decrypted');
    expect(onDecrypted).toHaveBeenCalledWith('Hidden title', 'Hidden body', 'shared secret');
  });

  it('locked: a wrong passphrase is refused, the right one unlocks and is remembered, Lock forgets it', async () => {
    quiet();
    const post = await encryptPost('T', 'B', 'right');
    const { onDecrypted, onLocked } = show(post.body);
    await screen.findByRole('heading', { name: 'Encrypted Content' });
    expect(screen.getByText('This post is encrypted. Enter the passphrase to view it.')).toBeTruthy();
    const field = screen.getByPlaceholderText('Enter passphrase...') as HTMLInputElement;
    const unlock = screen.getByRole('button', { name: 'Unlock' }) as HTMLButtonElement;
    expect(unlock.disabled).toBe(true);
    expect(document.activeElement).toBe(field);
    // No default is stored, so both boxes start ticked.
    expect((screen.getByLabelText('Remember for this post') as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText('Set as default passphrase') as HTMLInputElement).checked).toBe(true);

    fireEvent.change(field, { target: { value: 'wrong' } });
    fireEvent.click(unlock);
    await screen.findByText('Incorrect passphrase', {}, { timeout: 20_000 });
    fireEvent.change(field, { target: { value: 'right' } });
    fireEvent.click(unlock);
    await screen.findByRole('heading', { name: 'T' }, { timeout: 20_000 });
    expect(onDecrypted).toHaveBeenCalledWith('T', 'B', 'right');
    await act(() => store.savePassphrase('other', 'x'));
    expect(store.getPassphrasesToTry('sha256:aa')).toEqual(['right']);
    expect(store.defaultPassphrase).toBe('right');

    fireEvent.click(screen.getByTitle('Lock content'));
    expect(onLocked).toHaveBeenCalledTimes(1);
    expect(screen.queryByText('B')).toBeNull();
    expect((screen.getByPlaceholderText('Enter passphrase...') as HTMLInputElement).value).toBe('');
  });

  it('a blank passphrase is asked for; a stored default leaves the default box unticked', async () => {
    await store.setDefaultPassphrase('not this one');
    quiet();
    const post = await encryptPost('T', 'B', 'right');
    show(post.body);
    await screen.findByRole('heading', { name: 'Encrypted Content' }, { timeout: 20_000 });
    expect((screen.getByLabelText('Set as default passphrase') as HTMLInputElement).checked).toBe(false);
    fireEvent.change(screen.getByPlaceholderText('Enter passphrase...'), { target: { value: '   ' } });
    fireEvent.submit(screen.getByRole('button', { name: 'Unlock' }).closest('form')!);
    expect(screen.getByText('Please enter a passphrase')).toBeTruthy();
  });

  it('says a damaged envelope is damaged, not that the passphrase is wrong', async () => {
    quiet();
    const whole = (await encryptPost('T', 'B', 'right')).body;
    const damaged = [
      ['no closing bracket', whole.slice(0, -1)],
      ['a payload that is not base64', '[ENCRYPTED:v1:not base64!]'],
      ['too short for salt, vector and tag', `[ENCRYPTED:v1:${btoa('x'.repeat(40))}]`],
    ];
    for (const [, body] of damaged) {
      show(body!);
      fireEvent.change(screen.getByPlaceholderText('Enter passphrase...'), { target: { value: 'right' } });
      fireEvent.click(screen.getByRole('button', { name: 'Unlock' }));
      expect((await screen.findByRole('alert')).textContent).toBe('This content is damaged and cannot be decrypted.');
      cleanup();
    }
  });
});

describe('badges', () => {
  it('say what they mean on hover', () => {
    render(
      <>
        <EncryptedBadge />
        <DecryptedBadge />
      </>,
    );
    expect(screen.getByTitle('This content is encrypted').textContent).toContain('Encrypted');
    expect(screen.getByTitle('Decrypted with your passphrase').textContent).toContain('Decrypted');
  });
});
