// Web addresses in user text become links; everything else stays text, so
// nothing a user typed is ever read as markup.
import type { ReactNode } from 'react';

import { isEmbedded, parentTargetOrigin } from './embedding';
import { isWebUrl, linkPieces, OPEN_URL_MESSAGE } from './linkPieces';

export * from './linkPieces';

export interface LinkifyOptions {
  /** Origins the shell page may have (default: this page's own). */
  allowedParentOrigins?: readonly string[];
}

/**
 * Embedded in the shell, the shell opens the link in the desktop's browser;
 * a standalone page opens it in a new tab. The click never reaches the row
 * or card around the link.
 */
export function openLinkClick(
  event: Pick<Event, 'stopPropagation' | 'preventDefault'>,
  href: string,
  options: LinkifyOptions = {},
): void {
  event.stopPropagation();
  if (!isEmbedded()) return;
  event.preventDefault();
  if (!isWebUrl(href)) return;
  window.parent.postMessage({ type: OPEN_URL_MESSAGE, url: href }, parentTargetOrigin(options.allowedParentOrigins));
}

/** The text as React nodes: strings and `<a class="autolink">` elements. */
export function linkify(text: string | null | undefined, options: LinkifyOptions = {}): ReactNode[] {
  return linkPieces(text).map((piece, i) =>
    piece.kind === 'text' ? (
      piece.text
    ) : (
      <a
        key={i}
        href={piece.href}
        target="_blank"
        rel="noopener noreferrer nofollow"
        className="autolink"
        onClick={(event) => openLinkClick(event, piece.href, options)}
      >
        {piece.text}
      </a>
    ),
  );
}
