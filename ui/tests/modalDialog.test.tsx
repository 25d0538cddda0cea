import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ModalDialog, SelectField, ToggleField } from '../src/components/controls';

function Harness({ withField = true, onConfirm = () => {} }: { withField?: boolean; onConfirm?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div id="root">
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      <ModalDialog
        open={open}
        title="Archive <b>password</b> required"
        description="Enter the password."
        onConfirm={onConfirm}
        onCancel={() => setOpen(false)}
      >
        {withField && (
          <>
            <button type="button" disabled>
              disabled
            </button>
            <input aria-label="Archive password" />
          </>
        )}
      </ModalDialog>
    </div>
  );
}

const LAUNCHERS = [
  { value: 'prism', label: 'Prism Launcher' },
  { value: 'other', label: 'Other launcher / manual path' },
];

/** A dialog around any body; the body may arrive late, as a loaded list does. */
function BodyHarness({ body }: { body: (loaded: boolean) => ReactNode }) {
  const [open, setOpen] = useState(false);
  const [loaded, setLoaded] = useState(false);
  return (
    <div id="root">
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      <button type="button" onClick={() => setLoaded(true)}>
        load
      </button>
      <ModalDialog open={open} title="Choose" onConfirm={() => {}} onCancel={() => setOpen(false)}>
        {body(loaded)}
      </ModalDialog>
    </div>
  );
}

const select = () => <SelectField aria-label="Launcher" value="prism" onValueChange={() => {}} options={LAUNCHERS} />;

async function openDialog(user: ReturnType<typeof userEvent.setup>) {
  const opener = screen.getByRole('button', { name: 'open' });
  await user.click(opener);
  const dialog = await screen.findByRole('dialog');
  return { opener, dialog };
}

describe('ModalDialog', () => {
  it('focuses the first field a frame after opening and labels itself by the sanitised title', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const { dialog } = await openDialog(user);
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toHaveAccessibleName('Archive password required');
    expect(dialog.querySelector('b')).toBeNull();
    await waitFor(() => expect(screen.getByLabelText('Archive password')).toHaveFocus());
  });

  it('without a field, focus goes to the first focusable element, the close button', async () => {
    const user = userEvent.setup();
    render(<Harness withField={false} />);
    await openDialog(user);
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Cancel' })[0]).toHaveFocus());
  });

  it.each([
    ['a select trigger', () => select(), 'Launcher'],
    [
      'a switch, then a text input',
      () => (
        <>
          <ToggleField checked onChange={() => {}} label="Install NeoForge" />
          <input aria-label="Archive URL" />
        </>
      ),
      'Archive URL',
    ],
    ['only a switch', () => <ToggleField checked onChange={() => {}} label="Install NeoForge" />, 'Cancel'],
  ])('with %s in the body, the first field (else the first focusable) gets focus', async (_, body, name) => {
    const user = userEvent.setup();
    render(<BodyHarness body={() => body()} />);
    await openDialog(user);
    const dialog = screen.getByRole('dialog');
    await waitFor(() => expect(within(dialog).getAllByLabelText(name)[0]).toHaveFocus());
  });

  it('a field that arrives after opening takes the focus, unless the player has moved it', async () => {
    const user = userEvent.setup();
    render(<BodyHarness body={(loaded) => (loaded ? select() : <p>Loading...</p>)} />);
    await openDialog(user);
    const [close] = screen.getAllByRole('button', { name: 'Cancel' });
    await waitFor(() => expect(close).toHaveFocus());
    fireEvent.click(screen.getByRole('button', { name: 'load', hidden: true }));
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'Launcher' })).toHaveFocus());
  });

  it('a late field leaves focus where the player put it', async () => {
    const user = userEvent.setup();
    render(<BodyHarness body={(loaded) => (loaded ? select() : <p>Loading...</p>)} />);
    await openDialog(user);
    const [close, cancel] = screen.getAllByRole('button', { name: 'Cancel' });
    await waitFor(() => expect(close).toHaveFocus());
    await user.tab();
    expect(cancel).toHaveFocus();
    fireEvent.click(screen.getByRole('button', { name: 'load', hidden: true }));
    await screen.findByRole('combobox', { name: 'Launcher' });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(cancel).toHaveFocus();
  });

  it('keeps Tab and Shift+Tab inside the panel, skipping disabled elements', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const { dialog } = await openDialog(user);
    const field = screen.getByLabelText('Archive password');
    await waitFor(() => expect(field).toHaveFocus());
    const [close, cancel] = screen.getAllByRole('button', { name: 'Cancel' });
    const confirm = screen.getByRole('button', { name: 'Continue' });

    await user.tab();
    expect(cancel).toHaveFocus();
    await user.tab();
    expect(confirm).toHaveFocus();
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(confirm).toHaveFocus();

    // From outside the panel, Tab comes back in at the first element, Shift+Tab at the last.
    act(() => (document.body as HTMLElement).focus());
    fireEvent.keyDown(document.body, { key: 'Tab' });
    expect(close).toHaveFocus();
    act(() => (document.body as HTMLElement).focus());
    fireEvent.keyDown(document.body, { key: 'Tab', shiftKey: true });
    expect(confirm).toHaveFocus();
    expect(dialog).toBeInTheDocument();
  });

  it('Escape cancels and focus returns to the opener; the backdrop does not close it', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const { opener } = await openDialog(user);
    await waitFor(() => expect(screen.getByLabelText('Archive password')).toHaveFocus());

    await user.click(screen.getByTestId('dialog-backdrop'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(opener).toHaveFocus();
  });

  it('locks the page scroll and the root pointer while open and restores both', async () => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    render(<Harness onConfirm={onConfirm} />);
    document.body.style.overflow = 'auto';
    await openDialog(user);
    const root = document.getElementById('root')!;
    expect(document.body.style.overflow).toBe('hidden');
    expect(document.body.style.overscrollBehavior).toBe('none');
    expect(root.style.pointerEvents).toBe('none');

    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    // The owner decides: confirming does not close it by itself.
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    fireEvent.click(screen.getAllByRole('button', { name: 'Cancel' })[0]);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(document.body.style.overflow).toBe('auto');
    expect(root.style.pointerEvents).toBe('');
  });

  it('Escape closes only the innermost pop-up: a list that handled it, then the inner dialog', async () => {
    const user = userEvent.setup();
    const outerCancel = vi.fn();
    function Nested() {
      const [inner, setInner] = useState(true);
      return (
        <div id="root">
          <ModalDialog open title="Outer" onConfirm={() => {}} onCancel={outerCancel}>
            <input aria-label="Outer field" />
          </ModalDialog>
          <ModalDialog open={inner} title="Inner" onConfirm={() => {}} onCancel={() => setInner(false)}>
            <input aria-label="Inner field" />
          </ModalDialog>
        </div>
      );
    }
    render(<Nested />);
    await waitFor(() => expect(screen.getByLabelText('Inner field')).toHaveFocus());
    // An open drop-down closes on Escape first and marks the key handled, as the select's list does.
    const list = (event: KeyboardEvent) => event.key === 'Escape' && event.preventDefault();
    document.addEventListener('keydown', list, true);
    await user.keyboard('{Escape}');
    document.removeEventListener('keydown', list, true);
    expect(screen.getByRole('dialog', { name: 'Inner' })).toBeInTheDocument();

    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Inner' })).toBeNull());
    expect(outerCancel).not.toHaveBeenCalled();
    await user.keyboard('{Escape}');
    expect(outerCancel).toHaveBeenCalledTimes(1);
  });

  it('focus taken out of the open dialog, or lost with a removed element, comes back to the field', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const { opener } = await openDialog(user);
    const field = screen.getByLabelText('Archive password');
    await waitFor(() => expect(field).toHaveFocus());
    // Other code under the dialog focuses its own element.
    act(() => opener.focus());
    await waitFor(() => expect(field).toHaveFocus());
    act(() => field.blur());
    await waitFor(() => expect(field).toHaveFocus());
  });
});
