// The toast list lives above the router so it survives route changes.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ToastViewport } from './ToastViewport';
import { TOAST_LIMIT, buildToast, toastLifetime, type Toast, type ToastInput } from './toastModel';

export interface ToastApi {
  /** Adds a toast; the returned function keeps it until it is closed or pushed out. */
  showToast(input: ToastInput): () => void;
}

const ToastContext = createContext<ToastApi | null>(null);

export function ToastProvider({ children }: { children?: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const dismiss = useCallback((id: string) => {
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const showToast = useCallback(
    (input: ToastInput) => {
      const toast = buildToast(input);
      setToasts((list) => [...list, toast].slice(-TOAST_LIMIT));
      // Removal is by id, so a timer outliving its toast removes nothing.
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        dismiss(toast.id);
      }, toastLifetime(toast.kind));
      timers.current.add(timer);
      return () => {
        clearTimeout(timer);
        timers.current.delete(timer);
      };
    },
    [dismiss],
  );

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const api = useMemo<ToastApi>(() => ({ showToast }), [showToast]);

  return (
    <ToastContext.Provider value={api}>
      {children}
      <ToastViewport toasts={toasts} onClose={dismiss} />
    </ToastContext.Provider>
  );
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error('useToast must be used inside ToastProvider');
  return api;
}
