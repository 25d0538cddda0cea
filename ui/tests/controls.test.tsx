import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { Button, Collapsible, Notice, ToggleField } from '../src/components/controls';

function Toggle() {
  const [checked, setChecked] = useState(false);
  return (
    <ToggleField
      checked={checked}
      onChange={setChecked}
      label="Verify TLS"
      description="Use secure certificate checks for downloads."
    />
  );
}

describe('form controls', () => {
  it('ToggleField toggles from a click anywhere on the row and from the space key', async () => {
    const user = userEvent.setup();
    render(<Toggle />);
    const box = screen.getByRole('switch', { name: 'Verify TLS' });
    expect(box).not.toBeChecked();
    await user.click(screen.getByText('Use secure certificate checks for downloads.'));
    expect(box).toBeChecked();
    box.focus();
    await user.keyboard(' ');
    expect(box).not.toBeChecked();
  });

  it('Collapsible starts from defaultOpen and tells its state to assistive technology', async () => {
    const user = userEvent.setup();
    render(<Collapsible title="Advanced options">body</Collapsible>);
    const header = screen.getByRole('button', { name: 'Advanced options' });
    expect(header).toHaveAttribute('aria-expanded', 'false');
    expect(screen.queryByText('body')).toBeNull();
    await user.click(header);
    expect(header).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByText('body')).toBeInTheDocument();
  });

  it('Notice shows a back-end text sanitised, never as markup', () => {
    render(<Notice kind="error" message={'Path <img src=x onerror=alert(1)>does not exist.'} />);
    const notice = screen.getByRole('alert');
    expect(notice).toHaveTextContent('Path does not exist.');
    expect(notice.querySelector('img')).toBeNull();
  });

  it('Button passes its properties through and a caller class wins over its own', () => {
    render(
      <Button variant="secondary" size="sm" className="px-8" aria-describedby="x" disabled>
        Save
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Save' });
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute('type', 'button');
    expect(button).toHaveAttribute('aria-describedby', 'x');
    expect(button.className).toContain('px-8');
    expect(button.className).not.toContain('px-3');
  });
});
