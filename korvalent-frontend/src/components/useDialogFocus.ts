// Keyboard focus for a modal dialog: the first control (or a chosen one)
// takes the focus when it opens, Tab and Shift+Tab cycle among its
// controls wherever the focus was left (a click on the dialog's text puts
// it on the page), Escape goes to the dialog alone, and the element that
// had the focus before gets it back when the dialog closes.
import { useEffect, useRef, type CSSProperties, type RefObject } from 'react';

/** A modal's backdrop covers the window whatever the client's style sheet says. */
export const BACKDROP_STYLE: CSSProperties = { position: 'fixed', inset: 0, zIndex: 1000 };

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

function focusableIn(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE));
}

function cycleTab(event: KeyboardEvent, container: HTMLElement): void {
  const controls = focusableIn(container);
  if (controls.length === 0) {
    event.preventDefault();
    return;
  }
  const first = controls[0]!;
  const last = controls[controls.length - 1]!;
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && container.contains(active);
  if (event.shiftKey && (active === first || !inside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !inside)) {
    event.preventDefault();
    first.focus();
  }
}

export interface DialogFocusOptions {
  /** Takes the focus on opening instead of the first control. */
  initial?: RefObject<HTMLElement | null>;
  /** Called on Escape; without it Escape does nothing. */
  onEscape?: () => void;
}

export function useDialogFocus(isOpen: boolean, container: RefObject<HTMLElement | null>, options: DialogFocusOptions = {}): void {
  const { initial, onEscape } = options;
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    if (!isOpen) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const target = initial?.current ?? (container.current ? focusableIn(container.current)[0] : undefined);
    target?.focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        escape.current?.();
      } else if (event.key === 'Tab' && container.current) {
        cycleTab(event, container.current);
      }
    };
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('keydown', onKeyDown, true);
      if (previous && previous.isConnected) previous.focus();
    };
  }, [isOpen, container, initial]);
}
