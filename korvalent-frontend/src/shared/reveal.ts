// Bringing an element into view inside a client's layout. The clients draw
// a fixed header and status bar around scrolling panes; the browser's own
// scrollIntoView (and focus without preventScroll) also scrolls the
// document itself whenever it is the least bit taller than the window,
// which pushes the header out of sight and leaves a band under the status
// bar. Here only the panes between the element and the document move.

export type RevealBlock = 'start' | 'center' | 'end' | 'nearest';

export interface RevealOptions {
  block?: RevealBlock;
  behavior?: ScrollBehavior;
}

function scrolls(element: HTMLElement): boolean {
  const { overflowY } = getComputedStyle(element);
  return (overflowY === 'auto' || overflowY === 'scroll') && element.scrollHeight > element.clientHeight;
}

/** The scrolling panes around `element`, innermost first, the document's own left out. */
function panesAround(element: HTMLElement): HTMLElement[] {
  const root = element.ownerDocument;
  const panes: HTMLElement[] = [];
  for (let at = element.parentElement; at && at !== root.body && at !== root.documentElement; at = at.parentElement) {
    if (scrolls(at)) panes.push(at);
  }
  return panes;
}

/** How far a pane must scroll so that the span [top, top + height) (relative to its view) sits as `block` asks. */
function scrollDelta(top: number, height: number, view: number, block: RevealBlock): number {
  switch (block) {
    case 'start':
      return top;
    case 'end':
      return top + height - view;
    case 'center':
      return top - (view - height) / 2;
    case 'nearest':
      if (top < 0 || height > view) return top;
      if (top + height > view) return top + height - view;
      return 0;
  }
}

/** Scrolls the panes around `element` (never the document) so that it is in view. */
export function revealInScroller(element: HTMLElement | null | undefined, options: RevealOptions = {}): void {
  if (!element) return;
  const { block = 'nearest', behavior = 'auto' } = options;
  const target = element.getBoundingClientRect();
  // Scrolls already asked of inner panes, which a smooth scroll has not made yet.
  let pending = 0;
  for (const pane of panesAround(element)) {
    const box = pane.getBoundingClientRect();
    const top = target.top - pending - box.top - pane.clientTop;
    const wanted = Math.round(scrollDelta(top, target.height, pane.clientHeight, block));
    const max = pane.scrollHeight - pane.clientHeight;
    const next = Math.max(0, Math.min(max, pane.scrollTop + wanted));
    const moved = next - pane.scrollTop;
    if (moved !== 0) {
      if (typeof pane.scrollTo === 'function') pane.scrollTo({ top: next, behavior });
      else pane.scrollTop = next;
    }
    pending += moved;
  }
}
