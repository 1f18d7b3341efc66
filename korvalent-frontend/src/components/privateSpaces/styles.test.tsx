// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import { PrivateSpaceStyles } from './styles';

afterEach(cleanup);

const sheets = () => document.querySelectorAll('style#kv-private-space-styles').length;
const view = (n: number) => (
  <div>
    view {n}
    <PrivateSpaceStyles />
  </div>
);

it('keeps one sheet through re-renders and unmounts of the views that mount it', () => {
  const first = render(view(1));
  const second = render(view(2));
  first.rerender(view(3));
  second.rerender(view(4));
  expect(sheets()).toBe(1);
  first.unmount();
  second.rerender(view(5));
  expect(sheets()).toBe(1);
});
