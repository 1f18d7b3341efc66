// The composer's keys and its send button: Enter sends the trimmed text,
// Shift+Enter does not, and the text is cleared once the page's callback
// returns, whatever became of the message. Images: at most four, images
// only, none over the composer's size cap.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ChatMessageInput, MAX_ATTACHMENT_BYTES, NOT_AN_IMAGE, TOO_LARGE, TOO_MANY } from './ChatMessageInput';
import { render } from '../testing/render';

afterEach(cleanup);

const field = () => screen.getByRole('textbox', { name: 'Message #general' }) as HTMLTextAreaElement;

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

  it('keeps each channel’s unsent text when the composer is drawn anew or shows another channel, until it is sent', async () => {
    const onSend = vi.fn(async () => {});
    const first = render(<ChatMessageInput channelName="general" draftKey="c1" onSend={onSend} />);
    fireEvent.change(field(), { target: { value: 'half a thought' } });
    first.unmount();
    const again = render(<ChatMessageInput channelName="general" draftKey="c1" onSend={onSend} />);
    expect(field().value).toBe('half a thought');
    again.rerender(<ChatMessageInput channelName="general" draftKey="c2" onSend={onSend} />);
    expect(field().value).toBe('');
    again.rerender(<ChatMessageInput channelName="general" draftKey="c1" onSend={onSend} />);
    expect(field().value).toBe('half a thought');
    await act(async () => {
      fireEvent.keyDown(field(), { key: 'Enter' });
    });
    expect(onSend).toHaveBeenCalledWith('half a thought');
    again.unmount();
    render(<ChatMessageInput channelName="general" draftKey="c1" onSend={onSend} />);
    expect(field().value).toBe('');
  });

  it('is named by the channel’s display name, as the sidebar shows it', () => {
    render(<ChatMessageInput channelName="Frontend chat!" onSend={vi.fn(async () => {})} />);
    const box = screen.getByRole('textbox', { name: 'Message #frontend-chat' }) as HTMLTextAreaElement;
    expect(box.placeholder).toBe('Message #frontend-chat');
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

const image = (name: string, size = 1000, type = 'image/png') => {
  const file = new File(['x'], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
};
const choose = (files: File[]) => fireEvent.change(screen.getByTestId('chat-attach-input'), { target: { files } });

describe('the composer\u2019s images', () => {
  it.each([
    ['five images at once', [1, 2, 3, 4, 5].map((i) => image(`${i}.png`)), 4, TOO_MANY],
    ['an image over 10 MB', [image('big.png', 11 * 1024 * 1024), image('ok.png', 3 * 1024 * 1024)], 1, TOO_LARGE],
    ['a file that is not an image', [image('notes.txt', 10, 'text/plain')], 0, NOT_AN_IMAGE],
  ])('%s', (_, files, attached, error) => {
    render(<ChatMessageInput channelName="general" onSend={vi.fn(async () => {})} />);
    choose(files);
    expect(screen.queryAllByRole('button', { name: 'Remove attachment' })).toHaveLength(attached);
    expect(screen.getByRole('alert').textContent).toBe(error);
  });

  it('names the cap in whole MB, sends an image alone with empty text, and clears it after', async () => {
    expect(TOO_LARGE).toBe('File too large (max 10MB)');
    expect(MAX_ATTACHMENT_BYTES).toBe(10_485_760);
    const onSend = vi.fn(async (_text: string, _files?: File[]) => {});
    render(<ChatMessageInput channelName="general" onSend={onSend} />);
    const files = [image('a.png'), image('b.png')];
    choose(files);
    fireEvent.click(screen.getAllByRole('button', { name: 'Remove attachment' })[0]!);
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Send message' }));
    });
    expect(onSend).toHaveBeenCalledWith('', [files[1]]);
    expect(screen.queryAllByRole('button', { name: 'Remove attachment' })).toHaveLength(0);
    expect((screen.getByRole('button', { name: 'Attach image' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
