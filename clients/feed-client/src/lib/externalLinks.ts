// Embedded in the shell, a click on a link to another web origin is handed
// to the shell, which opens it in the desktop's browser; the frame itself
// never navigates away. Links to the client's own origin stay in the client.
import { OPEN_EXTERNAL_MESSAGE, isEmbedded, isWebUrl, parentTargetOrigin } from 'korvalent-frontend';

/** The absolute address to hand over, or null when the click is the page's own business. */
export function externalTarget(event: MouseEvent, ownOrigin: string): string | null {
  if (event.defaultPrevented || event.button !== 0) return null;
  const start = event.target instanceof Element ? event.target : null;
  const anchor = start?.closest('a[href]');
  if (!(anchor instanceof HTMLAnchorElement)) return null;
  const href = anchor.href;
  if (!isWebUrl(href)) return null;
  return new URL(href).origin === ownOrigin ? null : href;
}

/**
 * Listens on the document while embedded; returns the way to stop. The
 * document hears a click last, so links that hand themselves over (the
 * autolinks) or route inside the client have already marked it handled.
 */
export function interceptExternalLinks(root: Document = document): () => void {
  if (!isEmbedded()) return () => undefined;
  const onClick = (event: MouseEvent) => {
    const url = externalTarget(event, window.location.origin);
    if (!url) return;
    event.preventDefault();
    window.parent.postMessage({ type: OPEN_EXTERNAL_MESSAGE, url }, parentTargetOrigin());
  };
  root.addEventListener('click', onClick);
  return () => root.removeEventListener('click', onClick);
}
