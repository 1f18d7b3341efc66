// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { BackupPromptModal, backupFileName, backupFileText } from './BackupPromptModal';
import { DeleteConfirmModal } from './DeleteConfirmModal';

const SEED = '0f'.repeat(32);
const ADDRESS = 'vx1qexampleaddressxyz';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A page with an opener button, so that focus has somewhere to return to. */
function Harness({ kind, onConfirm = () => {} }: { kind: 'backup' | 'delete'; onConfirm?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {kind === 'backup' ? (
        <BackupPromptModal isOpen={open} onClose={() => setOpen(false)} seed={SEED} address={ADDRESS} />
      ) : (
        <DeleteConfirmModal isOpen={open} onClose={() => setOpen(false)} onConfirm={onConfirm} address={ADDRESS} />
      )}
    </>
  );
}

function open(): HTMLElement {
  const opener = screen.getByRole('button', { name: 'Open' });
  opener.focus();
  fireEvent.click(opener);
  return opener;
}

describe('BackupPromptModal', () => {
  it('writes the backup file exactly, named after the address', () => {
    expect(backupFileName(ADDRESS)).toBe('korvalent-backup-vx1qexampl.txt');
    expect(backupFileText(ADDRESS, SEED, new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 67)))).toBe(
      'Korvalent Identity Backup\n' +
        '========================\n' +
        '\n' +
        `Address: ${ADDRESS}\n` +
        `Seed (Private Key): ${SEED}\n` +
        '\n' +
        'IMPORTANT: Keep this file secure and never share your seed with anyone.\n' +
        'Anyone with access to your seed can control your identity.\n' +
        '\n' +
        'Generated: 2026-01-02T03:04:05.067Z\n',
    );
  });

  it('downloads the file, copies and reveals the seed, and continues only once confirmed', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    vi.setSystemTime(new Date(Date.UTC(2026, 5, 1, 12, 0, 0, 5)));
    const blobs: Blob[] = [];
    const createObjectURL = vi.fn((blob: Blob) => {
      blobs.push(blob);
      return 'blob:backup';
    });
    const revokeObjectURL = vi.fn();
    Object.assign(URL, { createObjectURL, revokeObjectURL });
    const downloads: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      downloads.push(`${this.download} ${this.href}`);
    });
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('denied'));
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});

    render(<Harness kind="backup" />);
    open();
    const dialog = screen.getByRole('alertdialog', { name: 'Backup Your Identity' });
    expect(dialog.textContent).toContain(
      'Your identity has been created. Save your backup key now - if you lose it, you will permanently lose access to your identity.',
    );

    fireEvent.click(screen.getByRole('button', { name: 'Download Backup File' }));
    expect(downloads).toEqual(['korvalent-backup-vx1qexampl.txt blob:backup']);
    expect(blobs[0]!.type).toBe('text/plain');
    expect(await blobs[0]!.text()).toBe(backupFileText(ADDRESS, SEED, new Date(Date.UTC(2026, 5, 1, 12, 0, 0, 5))));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(revokeObjectURL).toHaveBeenCalledWith('blob:backup');

    const seedField = screen.getByLabelText('Your Backup Key (Seed)') as HTMLInputElement;
    expect(seedField.type).toBe('password');
    expect(seedField.value).toBe(SEED);
    fireEvent.click(screen.getByRole('button', { name: 'Show seed' }));
    expect(seedField.type).toBe('text');
    fireEvent.click(screen.getByRole('button', { name: 'Hide seed' }));
    expect(seedField.type).toBe('password');

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy to Clipboard' })));
    expect(writeText).toHaveBeenCalledWith(SEED);
    expect(screen.getByRole('button', { name: 'Copied!' })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy to Clipboard' })));
    expect(error).toHaveBeenCalledWith('Failed to copy seed:', expect.any(Error));

    const proceed = screen.getByRole('button', { name: 'Continue' }) as HTMLButtonElement;
    expect(proceed.disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox'));
    expect(proceed.disabled).toBe(false);
    fireEvent.click(proceed);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('ignores Escape, keeps Tab inside, and returns the focus on closing', () => {
    render(<Harness kind="backup" />);
    const opener = open();
    const dialog = screen.getByRole('alertdialog');
    const first = screen.getByLabelText('Your Backup Key (Seed)');
    expect(document.activeElement).toBe(first);

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.getByRole('alertdialog')).toBe(dialog);

    fireEvent.keyDown(first, { key: 'Tab', shiftKey: true });
    // Continue is disabled until the box is ticked, so the box is last.
    expect(document.activeElement).toBe(screen.getByRole('checkbox'));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(first);

    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(document.activeElement).toBe(opener);
  });
});

describe('DeleteConfirmModal', () => {
  it('enables deletion only for DELETE, typed in any case, then confirms and empties the input', () => {
    const onConfirm = vi.fn();
    render(<DeleteConfirmModal isOpen onClose={() => {}} onConfirm={onConfirm} address={ADDRESS} />);
    const dialog = screen.getByRole('alertdialog', { name: 'Delete Identity Permanently?' });
    expect(dialog.textContent).toContain(ADDRESS);
    expect(dialog.textContent).toContain('Type DELETE to confirm deletion:');
    const input = screen.getByPlaceholderText('DELETE') as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect(input.getAttribute('autocomplete')).toBe('off');
    expect(input.getAttribute('spellcheck')).toBe('false');
    const remove = screen.getByRole('button', { name: 'Delete Identity' }) as HTMLButtonElement;

    for (const [typed, shown, enabled] of [
      ['del', 'DEL', false],
      ['delete', 'DELETE', true],
      ['deleted', 'DELETED', false],
      ['DeLeTe', 'DELETE', true],
    ] as const) {
      fireEvent.change(input, { target: { value: typed } });
      expect([input.value, remove.disabled]).toEqual([shown, !enabled]);
    }
    fireEvent.click(remove);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(input.value).toBe('');
  });

  it.each([
    ['Escape in the dialog', () => fireEvent.keyDown(screen.getByPlaceholderText('DELETE'), { key: 'Escape' })],
    ['a click on the backdrop', () => fireEvent.click(screen.getByRole('presentation'))],
    ['Enter on the backdrop', () => fireEvent.keyDown(screen.getByRole('presentation'), { key: 'Enter' })],
    ['Space on the backdrop', () => fireEvent.keyDown(screen.getByRole('presentation'), { key: ' ' })],
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
  ])('closes on %s, empties the input and returns the focus', (_how, close) => {
    const onConfirm = vi.fn();
    render(<Harness kind="delete" onConfirm={onConfirm} />);
    const opener = open();
    fireEvent.change(screen.getByPlaceholderText('DELETE'), { target: { value: 'dele' } });
    close();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(onConfirm).not.toHaveBeenCalled();
    open();
    expect((screen.getByPlaceholderText('DELETE') as HTMLInputElement).value).toBe('');
  });

  it('does not close on a click inside the dialog, and Tab cycles within it', () => {
    render(<Harness kind="delete" />);
    open();
    fireEvent.click(screen.getByRole('alertdialog'));
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    cancel.focus();
    // Delete Identity is disabled, so Cancel is the last control.
    fireEvent.keyDown(cancel, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByPlaceholderText('DELETE'));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(cancel);
    // Focus left on the page (a click on the dialog's text) comes back in.
    cancel.blur();
    fireEvent.keyDown(document.body, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByPlaceholderText('DELETE'));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
