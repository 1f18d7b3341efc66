// A control's tooltip leaves with its click and comes back once the pointer left it.
import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { useTooltipsLeaveOnClick } from './tooltips';
import { render } from '../testing/render';

afterEach(cleanup);

function Rail() {
  useTooltipsLeaveOnClick();
  return (
    <button type="button" title="Lobby">
      <span>LO</span>
    </button>
  );
}

describe('tooltips', () => {
  it('leave on a press inside the control and return when the pointer leaves it', () => {
    render(<Rail />);
    const button = screen.getByRole('button');
    fireEvent.mouseDown(screen.getByText('LO'));
    expect(button.getAttribute('title')).toBeNull();
    fireEvent.mouseLeave(button);
    expect(button.getAttribute('title')).toBe('Lobby');
  });
});
