// Long lists (a thread page, a chat stream, a feed) draw only the rows in
// view and a few on each side, on @tanstack/react-virtual. Rows have sizes
// the list knows beforehand; the list sets its own height, so the window is
// told that height rather than measuring it.
import { observeElementOffset, useVirtualizer, type Rect, type VirtualItem } from '@tanstack/react-virtual';
import { useCallback, useEffect, useRef, type RefObject } from 'react';

export const WINDOWED_FROM_ROWS = 50;
export const WINDOW_OVERSCAN_ROWS = 5;

export interface WindowedRowsOptions {
  count: number;
  /** The height of row `index` in pixels. */
  sizeOf(index: number): number;
  /** The height the list's scrolling box is given. */
  height: number;
  /** Lists shorter than this draw every row (default 50). */
  windowedFrom?: number;
  /** Rows drawn beyond each edge of the view (default 5). */
  overscan?: number;
}

export interface WindowedRows {
  /** False for a short list: draw every row, no scrolling box. */
  windowed: boolean;
  /** The scrolling box of a windowed list. */
  scroller: RefObject<HTMLDivElement>;
  /** The rows to draw, with their tops and heights. */
  rows: VirtualItem[];
  totalHeight: number;
  /** Scrolls the least that brings row `index` fully into view. */
  keepInView(index: number): void;
}

export function useWindowedRows({
  count,
  sizeOf,
  height,
  windowedFrom = WINDOWED_FROM_ROWS,
  overscan = WINDOW_OVERSCAN_ROWS,
}: WindowedRowsOptions): WindowedRows {
  const windowed = count >= windowedFrom;
  const scroller = useRef<HTMLDivElement>(null);
  const rectChanged = useRef<((rect: Rect) => void) | null>(null);
  const offsetChanged = useRef<((offset: number, isScrolling: boolean) => void) | null>(null);
  const heightNow = useRef(height);
  heightNow.current = height;

  const virtualizer = useVirtualizer<HTMLDivElement, HTMLDivElement>({
    count: windowed ? count : 0,
    getScrollElement: () => scroller.current,
    estimateSize: sizeOf,
    overscan,
    initialRect: { width: 0, height },
    observeElementRect: (_instance, changed) => {
      rectChanged.current = changed;
      changed({ width: 0, height: heightNow.current });
      return () => {
        rectChanged.current = null;
      };
    },
    observeElementOffset: (instance, changed) => {
      offsetChanged.current = changed;
      return observeElementOffset(instance, changed);
    },
  });

  useEffect(() => rectChanged.current?.({ width: 0, height }), [height]);
  // Sizes that change (a banner over a row) are taken anew.
  useEffect(() => virtualizer.measure(), [sizeOf, virtualizer]);

  const keepInView = useCallback(
    (index: number) => {
      const box = scroller.current;
      const row = virtualizer.measurementsCache[index];
      if (!windowed || !box || !row) return;
      if (row.start < box.scrollTop) box.scrollTop = row.start;
      else if (row.end > box.scrollTop + box.clientHeight) box.scrollTop = row.end - box.clientHeight;
      offsetChanged.current?.(box.scrollTop, false);
    },
    [virtualizer, windowed],
  );

  return { windowed, scroller, rows: windowed ? virtualizer.getVirtualItems() : [], totalHeight: virtualizer.getTotalSize(), keepInView };
}
