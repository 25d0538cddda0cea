// Decorative motion stops while nobody looks at it: at once when the window is
// hidden or minimised, and after a while without focus (a window left behind
// another keeps painting otherwise). The style sheet pauses the animations
// while the root carries data-motion="paused".
export const UNFOCUSED_PAUSE_MS = 30_000;

export function watchIdleMotion(win: Window = window, unfocusedMs: number = UNFOCUSED_PAUSE_MS): () => void {
  const doc = win.document;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let unfocusedLong = false;

  const apply = () => {
    const paused = doc.hidden || unfocusedLong;
    if (paused) doc.documentElement.dataset.motion = 'paused';
    else delete doc.documentElement.dataset.motion;
  };
  const onBlur = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      unfocusedLong = true;
      apply();
    }, unfocusedMs);
  };
  const onFocus = () => {
    clearTimeout(timer);
    unfocusedLong = false;
    apply();
  };

  doc.addEventListener('visibilitychange', apply);
  win.addEventListener('blur', onBlur);
  win.addEventListener('focus', onFocus);
  if (!doc.hasFocus()) onBlur(); // started behind another window
  apply();
  return () => {
    clearTimeout(timer);
    doc.removeEventListener('visibilitychange', apply);
    win.removeEventListener('blur', onBlur);
    win.removeEventListener('focus', onFocus);
    delete doc.documentElement.dataset.motion;
  };
}
