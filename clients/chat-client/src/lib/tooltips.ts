// A control's tooltip (its title) goes when the control is clicked and
// comes back once the pointer has left it: a click that opens a server or a
// dialog leaves the pointer where it was, and the window would otherwise
// keep the tooltip over what the click opened.
import { useEffect } from 'react';

const PARKED = 'data-parked-title';

function restore(el: Element): void {
  const title = el.getAttribute(PARKED);
  el.removeAttribute(PARKED);
  if (title !== null && !el.hasAttribute('title')) el.setAttribute('title', title);
}

export function useTooltipsLeaveOnClick(): void {
  useEffect(() => {
    const onPress = (e: Event) => {
      const el = e.target instanceof Element ? e.target.closest('[title]') : null;
      if (!el) return;
      el.setAttribute(PARKED, el.getAttribute('title') ?? '');
      el.removeAttribute('title');
      el.addEventListener('mouseleave', () => restore(el), { once: true });
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, []);
}
