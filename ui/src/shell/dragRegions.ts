// Elements marked data-drag-region move the window on a press with the main
// button and toggle maximise on a double press; controls inside them
// (buttons, links, inputs, or anything marked data-no-drag) keep their clicks.
type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

const INTERACTIVE = 'button, a, input, select, textarea, [role="button"], [data-no-drag]';

function dragRegionOf(target: EventTarget | null): Element | null {
  if (!(target instanceof Element)) return null;
  if (target.closest(INTERACTIVE)) return null;
  return target.closest('[data-drag-region]');
}

export function installDragRegions(doc: Document, invoke: Invoke): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || !dragRegionOf(event.target)) return;
    if (event.detail >= 2) {
      event.preventDefault();
      invoke('plugin:window|internal_toggle_maximize', { label: 'main' }).catch(() => undefined);
      return;
    }
    event.preventDefault();
    invoke('plugin:window|start_dragging', { label: 'main' }).catch(() => undefined);
  };
  doc.addEventListener('mousedown', onMouseDown);
  return () => doc.removeEventListener('mousedown', onMouseDown);
}
