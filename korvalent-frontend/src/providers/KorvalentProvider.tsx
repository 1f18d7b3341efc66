// Loads the WebAssembly core before anything below it renders, so that every
// component under it (the node connection first) can use the core at once.
import { createContext, useEffect, useState, type ReactNode } from 'react';

import { initWasm, isWasmLoaded } from '../wasm/instance';

export interface KorvalentContextValue {
  isLoaded: boolean;
  loadError: Error | null;
}

export const KorvalentContext = createContext<KorvalentContextValue | null>(null);

export interface KorvalentProviderProps {
  /** Shown instead of the children until the core is loaded (also after a failure). */
  fallback?: ReactNode;
  onLoad?: () => void;
  onError?: (error: Error) => void;
  children?: ReactNode;
}

export function KorvalentProvider({ fallback, onLoad, onError, children }: KorvalentProviderProps): ReactNode {
  const [isLoaded, setIsLoaded] = useState(isWasmLoaded);
  const [loadError, setLoadError] = useState<Error | null>(null);

  useEffect(() => {
    if (isWasmLoaded()) {
      setIsLoaded(true);
      onLoad?.();
      return;
    }
    let mounted = true;
    initWasm().then(
      () => {
        if (!mounted) return;
        setIsLoaded(true);
        onLoad?.();
      },
      (error: unknown) => {
        if (!mounted) return;
        const err = error instanceof Error ? error : new Error(String(error));
        setLoadError(err);
        onError?.(err);
      },
    );
    return () => {
      mounted = false;
    };
    // The callbacks of the first render decide; a load runs once per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (!isLoaded && fallback !== undefined) return fallback;
  return <KorvalentContext.Provider value={{ isLoaded, loadError }}>{children}</KorvalentContext.Provider>;
}
