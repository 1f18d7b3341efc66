// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, expect, it, vi } from 'vitest';

import { SELDOM_PAGE_LOADING_TEXT, seldomPage } from './seldomPage';

afterEach(cleanup);

function Greeting({ name }: { name: string }): ReactNode {
  return <h1>Hello {name}</h1>;
}

it('shows a loading line until the page has loaded, then the page with its props, and loads it once', async () => {
  let loaded!: (page: typeof Greeting) => void;
  const load = vi.fn(() => new Promise<typeof Greeting>((resolve) => (loaded = resolve)));
  const Page = seldomPage(load);

  const first = render(<Page name="Ada" />);
  expect(screen.getByRole('status').textContent).toContain(SELDOM_PAGE_LOADING_TEXT);
  expect(screen.queryByRole('heading')).toBeNull();
  await act(async () => loaded(Greeting));
  expect(screen.getByRole('heading').textContent).toBe('Hello Ada');
  expect(screen.queryByRole('status')).toBeNull();

  // A later visit draws the page at once, from the module already loaded.
  first.unmount();
  render(<Page name="Grace" />);
  expect(screen.getByRole('heading').textContent).toBe('Hello Grace');
  expect(load).toHaveBeenCalledTimes(1);
});
