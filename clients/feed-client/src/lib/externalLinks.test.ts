import { setEmbedded } from 'korvalent-frontend/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { interceptExternalLinks } from './externalLinks';

afterEach(() => {
  setEmbedded(false);
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function clickOn(href: string): { posted: unknown[][]; navigated: boolean } {
  document.body.innerHTML = `<a href="${href}"><span>go</span></a>`;
  const post = vi.spyOn(window.parent, 'postMessage').mockImplementation(() => undefined);
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
  document.querySelector('span')!.dispatchEvent(event);
  return { posted: post.mock.calls, navigated: !event.defaultPrevented };
}

describe('links to other sites', () => {
  it('are handed to the shell, resolved, and the frame stays where it is', () => {
    setEmbedded(true);
    const stop = interceptExternalLinks();
    const { posted, navigated } = clickOn('https://example.org/a?b=1');
    stop();
    expect(posted).toEqual([[{ type: 'KORVALENT_OPEN_EXTERNAL', url: 'https://example.org/a?b=1' }, window.location.origin]]);
    expect(navigated).toBe(false);
  });

  it.each([
    ['a link of the client itself', true, '/discover'],
    ['a mail address', true, 'mailto:someone@example.org'],
    ['a page outside the shell', false, 'https://example.org/'],
  ])('leave %s alone', (_name, embedded, href) => {
    setEmbedded(embedded);
    const stop = interceptExternalLinks();
    const { posted, navigated } = clickOn(href);
    stop();
    expect(posted).toEqual([]);
    expect(navigated).toBe(true);
  });
});
