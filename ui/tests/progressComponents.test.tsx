// The ring, the step list and the logs panel as the player meets them.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { LogsPanel } from '../src/components/progress/LogsPanel';
import { ProgressBar } from '../src/components/progress/ProgressBar';
import { ProgressRing } from '../src/components/progress/ProgressRing';
import { StepList } from '../src/components/progress/StepList';
import { EtaDisplay } from '../src/components/progress/EtaDisplay';
import { scenarioTexts } from './backendTexts';

const texts = scenarioTexts();

describe('ProgressRing', () => {
  it.each([
    [0, '0', false],
    [100, '100', false],
    [37.6, '38', true],
    [140, '100', false],
  ])('value %s shows %s in the centre, dot %s', (value, number, dot) => {
    render(<ProgressRing value={value} caption="Extract Archive" workingLabel="Working..." />);
    const ring = screen.getByRole('progressbar', { name: 'Extract Archive' });
    expect(screen.getByTestId('progress-ring-number')).toHaveTextContent(`${number}%`);
    expect(ring).toHaveAttribute('aria-valuenow', String(Math.min(100, value)));
    expect(screen.queryByTestId('progress-ring-dot') !== null).toBe(dot);
  });

  it('failed at 60 % draws the arc in the error colour and no dot', () => {
    render(<ProgressRing value={60} failed caption="x" workingLabel="Working..." />);
    expect(screen.getByTestId('progress-ring-arc')).toHaveAttribute('stroke', 'var(--error)');
    expect(screen.queryByTestId('progress-ring-dot')).toBeNull();
  });

  it('spins without a value and is named by the working text when there is no caption', () => {
    render(<ProgressRing value={null} workingLabel="Working..." />);
    const ring = screen.getByRole('progressbar', { name: 'Working...' });
    expect(ring).not.toHaveAttribute('aria-valuenow');
    expect(screen.getByTestId('progress-ring-number')).toHaveTextContent('···');
    expect(screen.getByTestId('progress-ring-spinner')).toHaveAttribute('stroke', 'url(#veldrastan-arc)');
    expect(screen.queryByTestId('progress-ring-arc')).toBeNull();
  });

  it('sets the arc to the value on the first drawing', () => {
    render(<ProgressRing value={25} workingLabel="Working..." />);
    const arc = screen.getByTestId('progress-ring-arc');
    const offset = Number.parseFloat(arc.getAttribute('stroke-dashoffset') ?? arc.style.strokeDashoffset);
    expect(offset).toBeCloseTo(2 * Math.PI * 100 * 0.75, 1);
  });

  it("an arc that follows the spinner is drawn whole: its dash is the full circle, not the spinner's", async () => {
    const { rerender } = render(<ProgressRing value={null} workingLabel="Working..." />);
    rerender(<ProgressRing value={100} workingLabel="Working..." />);
    await act(async () => new Promise((resolve) => setTimeout(resolve, 50)));
    const arc = screen.getByTestId('progress-ring-arc');
    const dash = Number.parseFloat(arc.getAttribute('stroke-dasharray') ?? arc.style.strokeDasharray);
    expect(dash).toBeCloseTo(2 * Math.PI * 100, 1);
    expect(arc.getAttribute('transform') ?? '').not.toMatch(/rotate\((?!0)/);
  });
});

describe('ProgressBar', () => {
  it('shows the value with a label, or the working text without a value', () => {
    const { rerender } = render(<ProgressBar value={42} label="Step progress" />);
    expect(screen.getByRole('progressbar', { name: 'Step progress' })).toHaveAttribute('aria-valuenow', '42');
    expect(screen.getByTestId('progress-bar-value')).toHaveTextContent('42%');
    expect(screen.getByTestId('progress-bar-fill').style.transform).toBe('scaleX(0.42)');
    rerender(<ProgressBar value={null} label="Step progress" />);
    expect(screen.getByTestId('progress-bar-value')).toHaveTextContent('Working...');
    expect(screen.getByTestId('progress-bar-sweep')).toBeInTheDocument();
    rerender(<ProgressBar value={Infinity} />);
    expect(screen.getByRole('progressbar', { name: 'Working...' })).toHaveAttribute('aria-valuenow', '0');
  });
});

describe('EtaDisplay', () => {
  it('puts every character but the colons in its own tile', () => {
    render(<EtaDisplay text="1:02:05" label="Time remaining" />);
    const display = screen.getByTestId('eta-display');
    expect(display).toHaveTextContent('Time remaining');
    expect(within(display).getByLabelText('1:02:05')).toBeInTheDocument();
  });
});

describe('StepList', () => {
  const steps = texts.installSteps.map((name, i) => ({ index: i + 1, name, enabled: i !== 6 }));
  const rows = () => screen.getAllByRole('listitem');

  it('marks done, the running step as current, pending and skipped', () => {
    render(<StepList steps={steps} activeStep={3} running failed={false} />);
    expect(rows().map((row) => row.dataset.state)).toEqual([
      'done',
      'done',
      'running',
      'pending',
      'pending',
      'pending',
      'skipped',
      'pending',
      'pending',
    ]);
    expect(rows()[2]).toHaveAttribute('aria-current', 'step');
    expect(rows()[2]).toHaveTextContent(`${texts.installSteps[2]}running`);
    expect(rows()[0]).not.toHaveAttribute('aria-current');
    expect(rows()[6]).toHaveTextContent('skipped');
  });

  it('pauses the current step while the page waits for the password, and fails it after a failure', () => {
    const { rerender } = render(<StepList steps={steps} activeStep={3} running failed={false} paused />);
    expect(rows()[2].dataset.state).toBe('paused');
    expect(rows()[2]).toHaveAttribute('aria-current', 'step');
    rerender(<StepList steps={steps} activeStep={3} running={false} failed />);
    expect(rows()[2].dataset.state).toBe('failed');
    expect(rows()[3].dataset.state).toBe('pending');
  });

  it('shows a back-end step name translated and an unknown one made readable', () => {
    render(
      <StepList
        steps={[
          { index: 1, name: texts.installSteps[5], enabled: true },
          { index: 2, name: 'apply_extra-tweaks', enabled: true },
        ]}
        activeStep={0}
        running={false}
        failed={false}
      />,
    );
    expect(rows()[0]).toHaveTextContent('Configure launcher profile');
    expect(rows()[1]).toHaveTextContent('Apply Extra Tweaks');
  });
});

describe('LogsPanel', () => {
  const many = Array.from({ length: 750 }, (_, i) => `[t] line ${i + 1}`);

  it('shows the last 600 lines, counts all of them and copies all of them', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(<LogsPanel open logs={many} onToggle={() => undefined} onClear={() => undefined} />);
      expect(screen.getByRole('button', { name: /Hide logs \(750\)/ })).toHaveAttribute('aria-expanded', 'true');
      const box = screen.getByTestId('logs-lines');
      expect(box.children).toHaveLength(600);
      expect(box.firstElementChild).toHaveTextContent('[t] line 151');
      expect(box.lastElementChild).toHaveTextContent('[t] line 750');

      await act(async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Copy logs' }));
      });
      expect(writeText).toHaveBeenCalledWith(many.join('\n'));
      expect(screen.getByRole('button', { name: 'Copied' })).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(1399));
      expect(screen.getByRole('button', { name: 'Copied' })).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(1));
      expect(screen.getByRole('button', { name: 'Copy logs' })).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it('a refused copy keeps the label, and an empty log copies nothing', async () => {
    const writeText = vi.fn().mockRejectedValue(new Error('denied'));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { rerender } = render(
      <LogsPanel open logs={['[t] one']} onToggle={() => undefined} onClear={() => undefined} />,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy logs' }));
    });
    expect(screen.getByRole('button', { name: 'Copy logs' })).toBeInTheDocument();
    writeText.mockClear();
    rerender(<LogsPanel open logs={[]} onToggle={() => undefined} onClear={() => undefined} />);
    expect(screen.getByTestId('logs-lines')).toHaveTextContent('No logs yet.');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy logs' }));
    });
    expect(writeText).not.toHaveBeenCalled();
  });

  it('toggles and clears through its owner, and shows lines as text, never as markup', () => {
    const onToggle = vi.fn();
    const onClear = vi.fn();
    render(<LogsPanel open={false} logs={['[t] <b>bold</b>']} onToggle={onToggle} onClear={onClear} />);
    const header = screen.getByRole('button', { name: /Show logs \(1\)/ });
    expect(header).toHaveAttribute('aria-expanded', 'false');
    fireEvent.click(header);
    expect(onToggle).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('logs-lines').querySelector('b')).toBeNull();
    // Markup is stripped by the sanitiser, and nothing is rendered as markup.
    expect(screen.getByTestId('logs-lines')).toHaveTextContent('[t] bold');
    fireEvent.click(screen.getByText('Clear logs'));
    expect(onClear).toHaveBeenCalledTimes(1);
  });

  it('works out the last 600 lines only when the list object changes', () => {
    const logs = ['[t] a'];
    const slice = vi.spyOn(Array.prototype, 'slice');
    const { rerender } = render(<LogsPanel open logs={logs} onToggle={() => undefined} onClear={() => undefined} />);
    // Only slices of the log list itself count: the texts of a render slice strings too.
    const ofList = (list: string[]) => slice.mock.contexts.filter((context) => context === list).length;
    expect(ofList(logs)).toBe(1);
    rerender(<LogsPanel open={false} logs={logs} onToggle={() => undefined} onClear={() => undefined} />);
    expect(ofList(logs)).toBe(1);
    const copy = [...logs];
    rerender(<LogsPanel open={false} logs={copy} onToggle={() => undefined} onClear={() => undefined} />);
    expect(ofList(copy)).toBe(1);
  });
});
