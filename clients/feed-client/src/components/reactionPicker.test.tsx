import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import type { ReactionCounts } from 'korvalent-frontend';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ReactionDisplay, ReactionPicker } from './PostReactions';
import { render } from '../testing/render';

afterEach(cleanup);

const counts: ReactionCounts = {
  reactions: [
    { emoji: '❤️', reactionType: 1, count: 2 },
    { emoji: '🔥', reactionType: 7, count: 1 },
    { emoji: '🤔', reactionType: 5, count: 1 },
    { emoji: '🏊', reactionType: 8, count: 1 },
  ],
  total: 5,
};

describe('the reaction picker', () => {
  it('opens on the first kind, wraps both ways, reacts with the chosen one and closes', () => {
    const onReact = vi.fn();
    render(<ReactionPicker reactions={counts} onReact={onReact} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add reaction' }));
    const list = screen.getByRole('list', { name: 'Choose an emoji' });
    const names = within(list).getAllByRole('button').map((b) => b.getAttribute('aria-label'));
    expect(names).toEqual([
      'React with heart',
      'React with thumbs up',
      'React with fire',
      'React with laugh',
      'React with thinking',
      'React with mind blown',
      'React with swimming',
      'React with thumbs down',
    ]);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('React with heart');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('React with thumbs down');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('React with heart');
    fireEvent.keyDown(document.activeElement!, { key: 'End' });
    fireEvent.click(document.activeElement!);
    expect(onReact).toHaveBeenCalledWith('👎', 'thumbs_down');
    expect(screen.queryByRole('list', { name: 'Choose an emoji' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Add reaction' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('list', { name: 'Choose an emoji' })).toBeNull();
  });

  it('while a reaction is on its way, shows it and takes no other', () => {
    render(<ReactionPicker reactions={null} onReact={vi.fn()} isReacting />);
    const button = screen.getByRole('button', { name: 'Add reaction' });
    expect(button.hasAttribute('disabled')).toBe(true);
    expect(button.textContent).toContain('Adding reaction...');
  });

  it.each([
    ['read-only with counts', <ReactionPicker key="a" reactions={counts} readOnly />, '❤️ 2🔥 1🤔 1🏊 1'],
    ['read-only without counts', <ReactionPicker key="b" reactions={{ reactions: [], total: 0 }} readOnly />, ''],
    ['the compact display', <ReactionDisplay key="c" reactions={counts} compact />, '❤️🔥🤔 5'],
    ['the display without counts', <ReactionDisplay key="d" reactions={{ reactions: [], total: 0 }} />, ''],
  ])('%s shows %j', (_name, element, text) => {
    const { container } = render(element);
    expect(container.textContent).toBe(text);
    expect(screen.queryByRole('button', { name: 'Add reaction' })).toBeNull();
  });
});
