// The main region of a client's layout takes the focus on every change of
// path, so that a keyboard or screen-reader user starts on the new page.
import { useEffect, useRef, type RefObject } from 'react';
import { useLocation } from 'react-router-dom';

/** A ref for the layout's `<main tabIndex={-1}>`, focused when the path changes. */
export function useMainRegionFocus(): RefObject<HTMLElement> {
  const main = useRef<HTMLElement>(null);
  const { pathname } = useLocation();
  useEffect(() => {
    // A page that put the focus on its own control (a search field) keeps it.
    if (main.current && !main.current.contains(document.activeElement)) main.current.focus({ preventScroll: true });
  }, [pathname]);
  return main;
}
