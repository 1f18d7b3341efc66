import { useContext } from 'react';

import { KorvalentContext, type KorvalentContextValue } from '../providers/KorvalentProvider';

/** The core's load state; outside a provider, not loaded. */
export function useKorvalent(): KorvalentContextValue {
  return useContext(KorvalentContext) ?? { isLoaded: false, loadError: null };
}

/** For components that cannot work without the core. */
export function useRequireKorvalent(): KorvalentContextValue {
  const value = useKorvalent();
  if (value.loadError) throw value.loadError;
  if (!value.isLoaded) throw new Error('Korvalent WASM not loaded yet');
  return value;
}
