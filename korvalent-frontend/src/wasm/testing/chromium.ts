// Debian's Chromium, headless, with the flags the project's browser tests use.
import { chromium, type Browser } from 'playwright-core';

export const CHROMIUM_PATH = process.env.KORVALENT_CHROMIUM ?? '/usr/bin/chromium';

export function launchChromium(): Promise<Browser> {
  // Playwright gives every launch a fresh, temporary user-data folder.
  return chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}
