// What the page does when its script loads, before the root is drawn: the
// start-up line and the two hooks that log what nothing else caught.
import { log, writeLog } from './lib/log';

export interface StartRecord {
  timestamp: string;
  href: string;
  origin: string;
  pathname: string;
  userAgent: string;
  platform: string;
  isDevMode: boolean;
  mode: string;
  baseUrl: string;
}

export function startRecord(now: Date = new Date()): StartRecord {
  return {
    timestamp: now.toISOString(),
    href: window.location.href,
    origin: window.location.origin,
    pathname: window.location.pathname,
    userAgent: window.navigator.userAgent,
    platform: window.navigator.platform,
    isDevMode: false,
    mode: 'production',
    baseUrl: '/',
  };
}

export function logStartup(): void {
  const message = `===== DESKTOP APP STARTED ===== ${JSON.stringify(startRecord())}`;
  writeLog('info', message).catch((err: unknown) => {
    console.error('CRITICAL: Cannot write logs!', err);
  });
}

function stackText(error: unknown): string {
  if (error && typeof error === 'object' && 'stack' in error) {
    const stack = (error as { stack?: unknown }).stack;
    if (typeof stack === 'string' && stack) return stack;
  }
  return 'no stack';
}

function reasonText(reason: unknown): string {
  try {
    return String(reason);
  } catch {
    return Object.prototype.toString.call(reason);
  }
}

export function installErrorHooks(target: Window = window): void {
  target.addEventListener('error', (event: Event) => {
    if (!(event instanceof ErrorEvent)) return;
    log(
      'error',
      `UNCAUGHT ERROR: ${event.message} at ${event.filename}:${event.lineno}:${event.colno} - ${stackText(event.error)}`,
    );
  });
  target.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    log('error', `UNHANDLED REJECTION: ${reasonText(event.reason)}`);
  });
}
