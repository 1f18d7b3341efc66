// A menu that opens beside its button can run past the window's edge (a
// picker in a side panel at the right, one near the bottom): shift it back
// inside, keeping a small margin.
import { useLayoutEffect, type RefObject } from 'react';

export const WINDOW_MARGIN_PX = 8;

/** How far to move a box so that it lies inside a window of this size (0 when it does). */
export function shiftIntoWindow(box: { left: number; right: number; top: number; bottom: number }, width: number, height: number): { x: number; y: number } {
  const shift = (low: number, high: number, size: number) => {
    if (high > size - WINDOW_MARGIN_PX) return Math.max(size - WINDOW_MARGIN_PX - high, WINDOW_MARGIN_PX - low);
    if (low < WINDOW_MARGIN_PX) return WINDOW_MARGIN_PX - low;
    return 0;
  };
  return { x: shift(box.left, box.right, width), y: shift(box.top, box.bottom, height) };
}

/** Keeps the element inside the window while `open`. */
export function useKeepInWindow(ref: RefObject<HTMLElement | null>, open: boolean): void {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!open || !element) return;
    element.style.transform = '';
    const { x, y } = shiftIntoWindow(element.getBoundingClientRect(), window.innerWidth, window.innerHeight);
    if (x !== 0 || y !== 0) element.style.transform = `translate(${x}px, ${y}px)`;
  }, [ref, open]);
}
