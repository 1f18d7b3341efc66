// A page a reader opens seldom (identity, settings, sponsorship, profiles):
// its module loads on the first visit, as a chunk of the client's build of
// its own, with a loading line in its place until then.
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';

export const SELDOM_PAGE_LOADING_TEXT = 'Loading...';

/**
 * The page `load` resolves to, loaded when first drawn. `load` imports one
 * of the client's own modules, e.g.
 * `seldomPage(() => import('./pages/Settings').then((m) => m.SettingsPage))`.
 */
export function seldomPage<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Page = lazy(async () => ({ default: await load() })) as unknown as ComponentType<P>;
  function SeldomPage(props: P): ReactNode {
    return (
      <Suspense
        fallback={
          <p className="kv-loading" role="status">
            <span className="kv-spinner" aria-hidden="true" /> {SELDOM_PAGE_LOADING_TEXT}
          </p>
        }
      >
        <Page {...props} />
      </Suspense>
    );
  }
  return SeldomPage;
}
