// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setEmbedded } from '../testing/dom';
import { OPEN_URL_MESSAGE, linkPieces, linkify } from './linkify';

const t = (text: string) => ({ kind: 'text', text });
const l = (text: string, href = text) => ({ kind: 'link', text, href });

afterEach(() => {
  cleanup();
  setEmbedded(false);
  vi.restoreAllMocks();
});

describe('linkPieces', () => {
  it.each([
    ['no address', 'just words', [t('just words')]],
    ['empty', '', [t('')]],
    ['www at the end of a sentence', 'See www.example.org.', [t('See '), l('www.example.org', 'https://www.example.org'), t('.')]],
    ['in round brackets', '(https://a.example/x)', [t('('), l('https://a.example/x'), t(')')]],
    ['own brackets kept', 'https://en.wikipedia.org/wiki/Foo_(bar)', [l('https://en.wikipedia.org/wiki/Foo_(bar)')]],
    ['own brackets kept inside brackets', '(see https://w.example/A_(b)).', [t('(see '), l('https://w.example/A_(b)'), t(').')]],
    ['capital scheme kept', 'HTTPS://A.EXAMPLE/', [l('HTTPS://A.EXAMPLE/')]],
    ['www in capitals', 'WWW.A.EXAMPLE', [l('WWW.A.EXAMPLE', 'https://WWW.A.EXAMPLE')]],
    ['markup around', '<b>https://a.example</b>', [t('<b>'), l('https://a.example'), t('</b>')]],
    ['quotes and guillemets', '"https://a.example/q"\u00bb', [t('"'), l('https://a.example/q'), t('"\u00bb')]],
    ['two links', 'http://a.example, http://b.example!', [l('http://a.example'), t(', '), l('http://b.example'), t('!')]],
    ['bare scheme', 'http:// and www.', [t('http:// and www.')]],
    ['javascript', 'javascript:alert(1) data:text/html,<script>x</script>', [t('javascript:alert(1) data:text/html,<script>x</script>')]],
    ['scheme inside another word', 'xhttps://a.example', [t('x'), l('https://a.example')]],
  ])('%s', (_name, input, expected) => {
    expect(linkPieces(input)).toEqual(expected);
  });

  it('an absent text gives one empty piece', () => {
    expect(linkPieces(undefined)).toEqual([t('')]);
    expect(linkPieces(null)).toEqual([t('')]);
  });
});

describe('linkify', () => {
  it('renders links with the relations and shows hostile text as text', () => {
    const { container } = render(<p>{linkify('<img src=x onerror=alert(1)> "https://a.example/?q=<x>" javascript:alert(1)')}</p>)
    const links = container.querySelectorAll('a');
    expect(links).toHaveLength(1);
    expect(links[0]!.getAttribute('href')).toBe('https://a.example/?q=');
    expect(links[0]!.getAttribute('rel')).toBe('noopener noreferrer nofollow');
    expect(links[0]!.getAttribute('target')).toBe('_blank');
    expect(links[0]!.className).toBe('autolink');
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror=alert(1)>');
  });

  it('embedded, a click goes to the shell page and not to the row around it', () => {
    setEmbedded(true);
    const post = vi.spyOn(window.parent, 'postMessage').mockImplementation(() => undefined);
    const row = vi.fn();
    const { container } = render(<div onClick={row}>{linkify('go www.a.example')}</div>);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    container.querySelector('a')!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(row).not.toHaveBeenCalled();
    expect(post).toHaveBeenCalledWith({ type: OPEN_URL_MESSAGE, url: 'https://www.a.example' }, window.location.origin);
  });

  it('standalone, the browser opens the link itself', () => {
    const post = vi.spyOn(window.parent, 'postMessage');
    const { container } = render(<div>{linkify('https://a.example')}</div>);
    const link = container.querySelector('a')!;
    const prevented = !fireEvent.click(link);
    expect(prevented).toBe(false);
    expect(post).not.toHaveBeenCalled();
  });
});
