// The composer's keys and its send button: Enter sends the trimmed text,
// Shift+Enter does not, and the text is cleared once the page's callback
// returns, whatever became of the message.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ChatMessageInput } from './ChatMessageInput';

afterEach(cleanup);

const field = () => screen.getByRole('textbox', { name: 'Message input for general' }) as HTMLTextAreaElement;

describe('the composer', () => {
  it('sends the trimmed text on Enter, keeps it on Shift+Enter, and clears it after the callback returns', async () => {
    const onSend = vi.fn(async () => {});
    render(<ChatMessageInput channelName="general" onSend={onSend} />);
    expect(field().placeholder).toBe('Message #general');
    expect(screen.queryByRole('button', { name: 'Send message' })).toBeNull();
    fireEvent.change(field(), { target: { value: '  hello  ' } });
    expect(screen.getByRole('button', { name: 'Send message' })).toBeTruthy();
    fireEvent.keyDown(field(), { key: 'Enter', shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.keyDown(field(), { key: 'Enter' });
    });
    expect(onSend).toHaveBeenCalledWith('hello');
    expect(field().value).toBe('');
  });

  it.each([
    ['blank text', '   ', {}],
    ['while sending', 'hi', { sending: true }],
    ['while disabled', 'hi', { disabled: true }],
  ])('sends nothing with %s', async (_, text, flags) => {
    const onSend = vi.fn(async () => {});
    render(<ChatMessageInput channelName="general" onSend={onSend} {...flags} />);
    fireEvent.change(field(), { target: { value: text } });
    await act(async () => {
      fireEvent.keyDown(field(), { key: 'Enter' });
    });
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: 'Send message' })).toBeNull();
  });
});
