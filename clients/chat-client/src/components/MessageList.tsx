// The open channel's stream as a scrolling window: only the rows in view and
// a margin on each side are in the document, so a channel of thousands of
// messages opens and scrolls as quickly as a short one. It opens at the
// newest message and follows new ones while the reader is at the bottom;
// a reader who scrolled up keeps the message they read where it is, also
// when messages come in above it. A row holding the focus stays drawn while
// it is scrolled away, so the keyboard does not lose its place.
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { useCallback, useLayoutEffect, useMemo, useRef, type FocusEvent, type ReactNode } from 'react';

import { groupMessages, type Message } from '../lib/messages';

/** Rows drawn beyond each edge of the view. */
export const STREAM_OVERSCAN_ROWS = 8;
/** Within this many pixels of the bottom the reader counts as reading the newest. */
export const STREAM_END_PX = 80;
// First guesses until a row is measured: a group's first message carries
// the author's line, the others one line of text.
const HEAD_ROW_PX = 58;
const COMPACT_ROW_PX = 24;

export interface MessageListProps {
  messages: readonly Message[];
  /** A new value starts the reader at the newest message again (a new search). */
  restartKey?: string;
  /** One message; `first` when it opens a group (author, avatar and time shown). */
  renderMessage(message: Message, first: boolean): ReactNode;
}

const keyOf = (m: Message) => m.pendingId ?? m.id;

export function MessageList({ messages, restartKey = '', renderMessage }: MessageListProps): ReactNode {
  const scroller = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => groupMessages(messages).flatMap((group) => group.map((message, i) => ({ message, first: i === 0 }))), [messages]);
  const indexOfKey = useMemo(() => new Map(rows.map((r, i) => [keyOf(r.message), i])), [rows]);
  const focusedKey = useRef<string | null>(null);

  const keepFocused = useCallback(
    (range: Range) => {
      const drawn = defaultRangeExtractor(range);
      const focused = focusedKey.current === null ? undefined : indexOfKey.get(focusedKey.current);
      if (focused === undefined || drawn.includes(focused)) return drawn;
      return [...drawn, focused].sort((a, b) => a - b);
    },
    [indexOfKey],
  );

  const virtualizer = useVirtualizer<HTMLDivElement, HTMLDivElement>({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => (rows[i]?.first ? HEAD_ROW_PX : COMPACT_ROW_PX),
    getItemKey: (i) => (rows[i] ? keyOf(rows[i].message) : i),
    overscan: STREAM_OVERSCAN_ROWS,
    rangeExtractor: keepFocused,
    // The stream grows at its end: the reader's row is the one held in place,
    // and a reader at the bottom is taken along to each new message.
    anchorTo: 'end',
    followOnAppend: 'smooth',
    scrollEndThreshold: STREAM_END_PX,
  });

  // Opened (and searched anew) at the newest message.
  useLayoutEffect(() => {
    virtualizer.scrollToEnd();
  }, [virtualizer, restartKey]);

  const onFocus = (e: FocusEvent<HTMLDivElement>) => {
    const row = (e.target as Element).closest('[data-key]');
    focusedKey.current = row?.getAttribute('data-key') ?? null;
  };
  const onBlur = (e: FocusEvent<HTMLDivElement>) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) focusedKey.current = null;
  };

  return (
    // Focusable so that the arrow, page and Home/End keys scroll it.
    <div
      ref={scroller}
      role="log"
      aria-live="polite"
      aria-label="Message history"
      tabIndex={0}
      className="chat-messages"
      onFocus={onFocus}
      onBlur={onBlur}
    >
      <div className="chat-history" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => {
          const row = rows[item.index]!;
          return (
            <div
              key={item.key}
              ref={virtualizer.measureElement}
              data-index={item.index}
              data-key={keyOf(row.message)}
              className={`chat-row${row.first ? ' group-start' : ''}`}
              style={{ transform: `translateY(${item.start}px)` }}
            >
              {renderMessage(row.message, row.first)}
            </div>
          );
        })}
      </div>
    </div>
  );
}
