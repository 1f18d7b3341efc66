// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

import { holdTopStrip } from './topStrips';

// jsdom lays nothing out: each strip is given the height a window would.
function strip(height: number): HTMLElement {
  const element = document.createElement('div');
  Object.defineProperty(element, 'offsetHeight', { configurable: true, get: () => height });
  document.body.append(element);
  return element;
}

const offset = () => document.documentElement.style.getPropertyValue('--banner-offset');

describe('top strips', () => {
  afterEach(() => document.body.replaceChildren());

  it('stack in their order whichever shows first, and the page moves down by all of them', () => {
    const banner = strip(41);
    const notice = strip(30);
    const releaseBanner = holdTopStrip('sponsorship', banner);
    expect([banner.style.top, offset()]).toEqual(['0px', '41px']);

    const releaseNotice = holdTopStrip('node-down', notice);
    expect([notice.style.top, banner.style.top, offset()]).toEqual(['0px', '30px', 'calc(30px + 41px)']);

    releaseNotice();
    expect([banner.style.top, offset()]).toEqual(['0px', '41px']);
    releaseBanner();
    expect(offset()).toBe('0px');
  });

  it('a fixed height is reserved as given, and a height that changes is measured again on resize', () => {
    let height = 30;
    const notice = strip(0);
    Object.defineProperty(notice, 'offsetHeight', { configurable: true, get: () => height });
    const banner = strip(99);
    const releaseNotice = holdTopStrip('node-down', notice);
    const releaseBanner = holdTopStrip('sponsorship', banner, '40px');
    expect(offset()).toBe('calc(30px + 40px)');

    // The notice wraps to two lines in a narrower window.
    height = 51;
    window.dispatchEvent(new Event('resize'));
    expect([banner.style.top, offset()]).toEqual(['51px', 'calc(51px + 40px)']);

    releaseBanner();
    releaseNotice();
    expect(offset()).toBe('0px');
  });
});
