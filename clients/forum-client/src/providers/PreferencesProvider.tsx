// The user's forum preferences, one JSON object in local storage.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

export type ThreadOrdering = 'newest' | 'oldest' | 'replies' | 'active';

export interface Preferences {
  threadOrdering: ThreadOrdering;
  threadsPerPage: number;
  storageTargetMB: number;
}

export const PREFERENCES_KEY = 'korvalent-preferences';

export const DEFAULT_PREFERENCES: Readonly<Preferences> = {
  threadOrdering: 'newest',
  threadsPerPage: 25,
  storageTargetMB: 500,
};

export function loadPreferences(storage: Storage | null = safeStorage()): Preferences {
  try {
    const raw = storage?.getItem(PREFERENCES_KEY);
    if (!raw) return { ...DEFAULT_PREFERENCES };
    const stored: unknown = JSON.parse(raw);
    if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return { ...DEFAULT_PREFERENCES };
    return { ...DEFAULT_PREFERENCES, ...(stored as Partial<Preferences>) };
  } catch (error) {
    console.error('Failed to load preferences:', error);
    return { ...DEFAULT_PREFERENCES };
  }
}

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export interface PreferencesContextValue {
  preferences: Preferences;
  updatePreference<K extends keyof Preferences>(key: K, value: Preferences[K]): void;
  resetToDefaults(): void;
}

const PreferencesContext = createContext<PreferencesContextValue | null>(null);

export function PreferencesProvider({ children }: { children?: ReactNode }): ReactNode {
  const [preferences, setPreferences] = useState<Preferences>(() => loadPreferences());

  const updatePreference = useCallback(<K extends keyof Preferences>(key: K, value: Preferences[K]) => {
    setPreferences((previous) => {
      const next = { ...previous, [key]: value };
      try {
        safeStorage()?.setItem(PREFERENCES_KEY, JSON.stringify(next));
      } catch (error) {
        console.error('Failed to save preferences:', error);
      }
      return next;
    });
  }, []);

  const resetToDefaults = useCallback(() => {
    try {
      safeStorage()?.removeItem(PREFERENCES_KEY);
    } catch (error) {
      console.error('Failed to save preferences:', error);
    }
    setPreferences({ ...DEFAULT_PREFERENCES });
  }, []);

  const value = useMemo(() => ({ preferences, updatePreference, resetToDefaults }), [preferences, updatePreference, resetToDefaults]);
  return <PreferencesContext.Provider value={value}>{children}</PreferencesContext.Provider>;
}

export function usePreferences(): PreferencesContextValue {
  const value = useContext(PreferencesContext);
  if (!value) throw new Error('usePreferences must be used within a PreferencesProvider');
  return value;
}
