import { act } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { DEFAULT_PREFERENCES, loadPreferences, PREFERENCES_KEY, PreferencesProvider, usePreferences } from './PreferencesProvider';
import { renderHook } from '../testing/render';

const wrapper = ({ children }: { children?: ReactNode }) => <PreferencesProvider>{children}</PreferencesProvider>;

describe('preferences', () => {
  beforeEach(() => localStorage.clear());

  it('merges what is stored over the defaults, and falls back on unreadable JSON', () => {
    localStorage.setItem(PREFERENCES_KEY, JSON.stringify({ threadsPerPage: 10 }));
    expect(loadPreferences()).toEqual({ threadOrdering: 'newest', threadsPerPage: 10, storageTargetMB: 500 });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(PREFERENCES_KEY, '{not json');
    expect(loadPreferences()).toEqual(DEFAULT_PREFERENCES);
    expect(error).toHaveBeenCalledWith('Failed to load preferences:', expect.anything());
    error.mockRestore();
  });

  it('writes the whole object on a change and removes it on reset', () => {
    const { result } = renderHook(() => usePreferences(), { wrapper });
    act(() => result.current.updatePreference('threadOrdering', 'replies'));
    expect(JSON.parse(localStorage.getItem(PREFERENCES_KEY) ?? 'null')).toEqual({ ...DEFAULT_PREFERENCES, threadOrdering: 'replies' });
    act(() => result.current.resetToDefaults());
    expect(localStorage.getItem(PREFERENCES_KEY)).toBeNull();
    expect(result.current.preferences).toEqual(DEFAULT_PREFERENCES);
  });

  it('refuses use outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => usePreferences())).toThrow('usePreferences must be used within a PreferencesProvider');
  });
});
