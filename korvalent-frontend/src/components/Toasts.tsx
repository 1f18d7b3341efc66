// Notices: the provider, its stack of toasts and the hook that raises them.
import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';

export type ToastType = 'success' | 'error' | 'warning' | 'info';
/** A button in the notice (such as Undo); choosing it also closes the notice. */
export interface ToastAction {
  label: string;
  run(): void;
}
export interface Toast {
  id: string;
  type: ToastType;
  message: string;
  duration: number;
  exiting?: boolean;
  action?: ToastAction;
}

export const MAX_TOASTS = 5;
const EXIT_MS = 200;
const MARKS: Record<ToastType, string> = { success: '✓', error: '✕', warning: '⚠', info: 'ℹ' };

export interface ToastContextValue {
  toasts: readonly Toast[];
  addToast(type: ToastType, message: string, duration?: number, action?: ToastAction): string;
  removeToast(id: string): void;
  success(message: string, duration?: number): string;
  error(message: string, duration?: number): string;
  warning(message: string, duration?: number): string;
  info(message: string, duration?: number): string;
}

const ToastContext = createContext<ToastContextValue | null>(null);

export interface ToastProviderProps {
  /** 'full': feed and chat; 'simple': wiki and search. */
  variant?: 'full' | 'simple';
  children?: ReactNode;
}

export function ToastProvider({ variant = 'full', children }: ToastProviderProps): ReactNode {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>[]>());
  const counter = useRef(0);

  useEffect(
    () => () => {
      for (const list of timers.current.values()) list.forEach(clearTimeout);
    },
    [],
  );

  const drop = useCallback((id: string) => {
    setToasts((list) => list.filter((t) => t.id !== id));
    timers.current.get(id)?.forEach(clearTimeout);
    timers.current.delete(id);
  }, []);

  const removeToast = useCallback(
    (id: string) => {
      if (variant === 'simple') return drop(id);
      setToasts((list) => list.map((t) => (t.id === id ? { ...t, exiting: true } : t)));
      const t = setTimeout(() => drop(id), EXIT_MS);
      timers.current.set(id, [...(timers.current.get(id) ?? []), t]);
    },
    [drop, variant],
  );

  const addToast = useCallback(
    (type: ToastType, message: string, duration?: number, action?: ToastAction) => {
      // The simple form keeps errors longer itself; the full form through error().
      const ms = duration ?? (variant === 'simple' && type === 'error' ? 6_000 : 4_000);
      const id =
        variant === 'simple'
          ? String(counter.current++)
          : `toast-${Date.now()}-${Math.random().toString(36).slice(2, 11).padEnd(9, '0')}`;
      setToasts((list) => [...list, { id, type, message, duration: ms, ...(action ? { action } : {}) }].slice(-MAX_TOASTS));
      if (ms > 0) {
        const list: ReturnType<typeof setTimeout>[] = [];
        if (variant === 'full') {
          list.push(setTimeout(() => setToasts((l) => l.map((t) => (t.id === id ? { ...t, exiting: true } : t))), Math.max(0, ms - EXIT_MS)));
        }
        list.push(setTimeout(() => drop(id), ms));
        timers.current.set(id, list);
      }
      return id;
    },
    [drop, variant],
  );

  const value = useMemo<ToastContextValue>(
    () => ({
      toasts,
      addToast,
      removeToast,
      success: (m, d) => addToast('success', m, d),
      error: (m, d) => addToast('error', m, d ?? 6_000),
      warning: (m, d) => addToast('warning', m, d),
      info: (m, d) => addToast('info', m, d),
    }),
    [toasts, addToast, removeToast],
  );

  const region =
    toasts.length > 0 || variant === 'simple' ? (
      <div className="kv-toast-region" role="region" aria-label="Notifications" aria-live="polite">
        {toasts.map((t) => (
          <div
            key={t.id}
            role="alert"
            aria-live={t.type === 'error' ? 'assertive' : 'polite'}
            className={`kv-toast kv-toast-${t.type}${t.exiting ? ' kv-toast-exit' : ''}`}
          >
            <span aria-hidden="true">{MARKS[t.type]}</span>
            <span className="kv-grow">{t.message}</span>
            {t.action ? (
              <button
                type="button"
                className="kv-button kv-toast-action"
                onClick={() => {
                  t.action?.run();
                  removeToast(t.id);
                }}
              >
                {t.action.label}
              </button>
            ) : null}
            <button
              type="button"
              className="kv-icon-button"
              aria-label={variant === 'simple' ? 'Dismiss' : 'Dismiss notification'}
              onClick={() => removeToast(t.id)}
            >
              ×
            </button>
          </div>
        ))}
      </div>
    ) : null;

  return (
    <ToastContext.Provider value={value}>
      {children}
      {region}
    </ToastContext.Provider>
  );
}

export function useToast(): ToastContextValue {
  const value = useContext(ToastContext);
  if (!value) throw new Error('useToast must be used within a ToastProvider');
  return value;
}
