// @vitest-environment node
import { expect, it } from 'vitest';

import { sanitizeRenderedHtml } from './sanitize.ts';

it('shows the markup as text where there is no DOM to check it in', () => {
  expect(sanitizeRenderedHtml('<img src=x onerror="alert(1)">')).toBe('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;');
});
