// A client's start-up: find the page's root element and mount the component
// tree into it. The tree itself (error boundary, core loader, connection,
// identity, application, from the outside in) is the client's.
import type { ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

import { isEmbedded } from '../shared/embedding';
import type { Logger } from '../shared/logger';

export interface MountOptions {
  /** The root element's id (default "root"). */
  rootId?: string;
  /** Start-up logging through this logger (the forum). */
  logger?: Logger;
  /** Logged with the page's start record, e.g. "===== FORUM CLIENT STARTED =====". */
  startBanner?: string;
  /** Log uncaught errors and unhandled rejections page-wide. */
  logGlobalErrors?: boolean;
}

export function getRootElement(options: Pick<MountOptions, 'rootId' | 'logger'> = {}): HTMLElement {
  const root = document.getElementById(options.rootId ?? 'root');
  if (!root) {
    options.logger?.error('CRITICAL: Root element not found!');
    throw new Error('Root element not found');
  }
  return root;
}

/** What the forum records about the page when it starts. */
export function startRecord(): Record<string, unknown> {
  const embedded = isEmbedded();
  return {
    timestamp: new Date().toISOString(),
    href: window.location.href,
    origin: window.location.origin,
    pathname: window.location.pathname,
    isIframe: embedded,
    parentOrigin: embedded ? 'in-iframe' : 'top-level',
    userAgent: navigator.userAgent,
    platform: navigator.platform,
  };
}

export function installGlobalErrorLogging(logger: Logger): () => void {
  const onError = (event: ErrorEvent): void => {
    logger.error(
      `UNCAUGHT ERROR: ${event.message} at ${event.filename}:${event.lineno}:${event.colno}`,
      event.error,
    );
  };
  const onRejection = (event: PromiseRejectionEvent): void => {
    logger.error('UNHANDLED REJECTION:', event.reason);
  };
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onRejection);
  return () => {
    window.removeEventListener('error', onError);
    window.removeEventListener('unhandledrejection', onRejection);
  };
}

export function mountClient(tree: ReactNode, options: MountOptions = {}): Root {
  const element = getRootElement(options);
  const { logger } = options;
  if (logger && options.startBanner !== undefined) {
    logger.info(`${options.startBanner} ${JSON.stringify(startRecord())}`);
  }
  if (logger && options.logGlobalErrors) installGlobalErrorLogging(logger);
  const root = createRoot(element);
  root.render(tree);
  return root;
}
