// @vitest-environment jsdom
// Menus that open beside their button stay inside the window: the forum's
// reactions panel sits at the window's right edge.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { shiftIntoWindow, WINDOW_MARGIN_PX } from './keepInWindow';
import { ContentStatus } from './SpamReport';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('shiftIntoWindow', () => {
  const m = WINDOW_MARGIN_PX;
  it.each([
    ['inside', { left: 100, right: 400, top: 100, bottom: 140 }, { x: 0, y: 0 }],
    ['past the right edge', { left: 1100, right: 1400, top: 100, bottom: 140 }, { x: 1280 - m - 1400, y: 0 }],
    ['past the left edge', { left: -20, right: 280, top: 100, bottom: 140 }, { x: m + 20, y: 0 }],
    ['past the bottom', { left: 100, right: 400, top: 780, bottom: 820 }, { x: 0, y: 800 - m - 820 }],
    // Wider than the window: its start stays in view.
    ['wider than the window', { left: 0, right: 1400, top: 100, bottom: 140 }, { x: m, y: 0 }],
  ])('%s', (_name, box, shift) => {
    expect(shiftIntoWindow(box, 1280, 800)).toEqual(shift);
  });
});

describe('the reactions panel picker', () => {
  it('opens inside the window at its right edge, with the given order', () => {
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(1000);
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(680);
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue({ left: 900, right: 1180, top: 200, bottom: 240 } as DOMRect);
    render(<ContentStatus onReact={() => {}} order={['thumbs_down', 'heart']} />);
    fireEvent.click(screen.getByText('😀 React'));
    const menu = screen.getByRole('menu');
    expect(menu.style.transform).toBe(`translate(${1000 - WINDOW_MARGIN_PX - 1180}px, 0px)`);
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['👎', '❤️']);
  });
});
