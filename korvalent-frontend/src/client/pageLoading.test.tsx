// @vitest-environment jsdom
// The page every client starts from shows the loading state from its first
// paint, before any script has run, and the client's first render takes its place.
import { act } from '@testing-library/react';
import type { Plugin } from 'vite';
import { afterEach, describe, expect, it } from 'vitest';

import { clientPage } from '../../vite/clientConfig.js';
import { mountClient } from './bootstrap';

function pageHtml(): string {
  const plugin: Plugin = clientPage({ title: 'Korvalent Chat', description: 'chat' });
  (plugin.configResolved as (config: { root: string }) => void)({ root: '/app' });
  return (plugin.load as (id: string) => string | null)('/app/index.html') ?? '';
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the client page', () => {
  it('shows the loading state in its root until the client mounts', async () => {
    const page = new DOMParser().parseFromString(pageHtml(), 'text/html');
    document.body.replaceWith(document.adoptNode(page.body));
    const shown = document.querySelector('#root > [role="status"]');
    expect(shown?.textContent).toContain('Loading Korvalent...');

    let root: ReturnType<typeof mountClient> | undefined;
    await act(async () => {
      root = mountClient(<p>the client</p>);
    });
    expect(document.getElementById('root')?.innerHTML).toBe('<p>the client</p>');
    act(() => root?.unmount());
  });
});
