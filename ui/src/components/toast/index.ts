export { ToastProvider, useToast, type ToastApi } from './ToastProvider';
export { useAutomaticToasts } from './useAutomaticToasts';
export {
  ERROR_TOAST_MS,
  OTHER_TOAST_MS,
  TOAST_LIMIT,
  toastCopyText,
  type Toast,
  type ToastInput,
  type ToastKind,
} from './toastModel';
