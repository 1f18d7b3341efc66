// The strips fixed along the top edge of a client's page (the notice of a
// node that cannot be reached, the forum's and feed's sponsorship banner):
// each takes its own room, one under the other in a fixed order, and the
// page is moved down by all of them together through `--banner-offset`,
// which the runtime's style sheet pads the client's root with.
import { type RefObject, useLayoutEffect } from 'react';

/** The strips, from the top down. */
const SLOTS = ['node-down', 'sponsorship'] as const;
export type TopStripSlot = (typeof SLOTS)[number];

interface Strip {
  element: HTMLElement;
  /** A CSS length the strip reserves, or null for its measured height. */
  height: string | null;
}

const shown = new Map<TopStripSlot, Strip>();

const sum = (lengths: readonly string[]): string =>
  lengths.length === 0 ? '0px' : lengths.length === 1 ? lengths[0] : `calc(${lengths.join(' + ')})`;

function layout(): void {
  const above: string[] = [];
  for (const slot of SLOTS) {
    const strip = shown.get(slot);
    if (!strip) continue;
    strip.element.style.top = sum(above);
    above.push(strip.height ?? `${strip.element.offsetHeight}px`);
  }
  document.documentElement.style.setProperty('--banner-offset', sum(above));
}

/** Places `element` in `slot` until the returned function is called. */
export function holdTopStrip(slot: TopStripSlot, element: HTMLElement, height: string | null = null): () => void {
  shown.set(slot, { element, height });
  layout();
  // A strip's text wraps anew when the window narrows, and may change.
  const resized = typeof ResizeObserver === 'function' ? new ResizeObserver(layout) : null;
  resized?.observe(element);
  window.addEventListener('resize', layout);
  return () => {
    resized?.disconnect();
    window.removeEventListener('resize', layout);
    if (shown.get(slot)?.element === element) shown.delete(slot);
    layout();
  };
}

/** Holds the element of `box` in `slot` while `visible`. */
export function useTopStrip(slot: TopStripSlot, box: RefObject<HTMLElement | null>, visible: boolean, height: string | null = null): void {
  useLayoutEffect(() => {
    const element = box.current;
    if (!visible || !element) return;
    return holdTopStrip(slot, element, height);
  }, [slot, box, visible, height]);
}
