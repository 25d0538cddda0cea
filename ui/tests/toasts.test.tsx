import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider, toastCopyText, useToast, type ToastApi, type ToastInput } from '../src/components/toast';
import { toastsOverflowing } from '../src/components/toast/fitWindow';
import { TRANSLATIONS, type TranslationKey } from '../src/i18n';

const english = (key: TranslationKey) => TRANSLATIONS.en[key];

function mount(): ToastApi {
  let api: ToastApi | undefined;
  function Grab() {
    api = useToast();
    return null;
  }
  render(
    <ToastProvider>
      <Grab />
    </ToastProvider>,
  );
  return api!;
}

const titles = () => screen.queryAllByTestId('toast-title').map((node) => node.textContent);
const error = (title: string): ToastInput => ({ kind: 'error', title, message: 'm' });
const success = (title: string): ToastInput => ({ kind: 'success', title, message: 'm' });

describe('toasts', () => {
  beforeEach(() => {
    MotionGlobalConfig.skipAnimations = true;
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
    MotionGlobalConfig.skipAnimations = false;
  });

  // Exit animations are skipped, but leave the list a frame later.
  const settle = async () => {
    await act(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    });
  };

  it('shows at most four; a fifth pushes the oldest out and the others keep their own timers', async () => {
    const { showToast } = mount();
    act(() => {
      showToast(success('s1'));
      showToast(error('e2'));
      showToast(success('s3'));
      showToast(error('e4'));
      showToast(success('s5'));
    });
    await settle();
    expect(titles()).toEqual(['e2', 's3', 'e4', 's5']);

    act(() => vi.advanceTimersByTime(4499));
    await settle();
    expect(titles()).toEqual(['e2', 's3', 'e4', 's5']);
    act(() => vi.advanceTimersByTime(1));
    await settle();
    expect(titles()).toEqual(['e2', 'e4']);
    act(() => vi.advanceTimersByTime(7000 - 4500 - 1));
    await settle();
    expect(titles()).toEqual(['e2', 'e4']);
    act(() => vi.advanceTimersByTime(1));
    await settle();
    expect(titles()).toEqual([]);
  });

  it('the returned function keeps a toast until it is closed', async () => {
    const { showToast } = mount();
    let keep = () => {};
    act(() => {
      keep = showToast(error('kept'));
      showToast(error('timed'));
    });
    act(() => keep());
    act(() => vi.advanceTimersByTime(60_000));
    await settle();
    expect(titles()).toEqual(['kept']);
    fireEvent.click(within(screen.getByTestId('toast')).getByRole('button', { name: 'Close' }));
    await settle();
    expect(titles()).toEqual([]);
  });

  it('renders back-end texts sanitised and as text, never as markup', async () => {
    const { showToast } = mount();
    act(() => {
      showToast({
        kind: 'error',
        title: 'Action <img src=x onerror=alert(1)>failed',
        message: '<script>alert(1)</script>Bad &amp; worse &lt;b&gt;',
        code: 'QX-003',
        fixes: ['  ', 'Try <b>again</b>'],
        details: 'raw <u>detail</u>',
      });
    });
    await settle();
    const toast = screen.getByTestId('toast');
    expect(toast.querySelector('img, script, b, u')).toBeNull();
    expect(screen.getByTestId('toast-title')).toHaveTextContent('Action failed');
    expect(screen.getByTestId('toast-message').textContent).toBe('Bad & worse &lt;b&gt;');
    expect(
      within(toast)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['Try again']);
    expect(screen.getByTestId('toast-details').textContent).toBe('raw detail');
  });

  it('offers copying only for a failure with a code, fixes or details, and copies the copy text', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { showToast } = mount();
    act(() => {
      showToast(success('plain'));
      // A success that carries the back end's words as details ("Mode updated").
      showToast({ ...success('detailed'), details: 'Vanilla snapshot restored.' });
      showToast({ kind: 'error', title: 'coded', message: 'The action could not be completed.', code: 'QX-099' });
    });
    await settle();
    const [plain, detailed, coded] = screen.getAllByTestId('toast');
    expect(within(plain).queryByRole('button', { name: 'Copy error info' })).toBeNull();
    expect(within(detailed).queryByRole('button', { name: 'Copy error info' })).toBeNull();
    fireEvent.click(within(coded).getByRole('button', { name: 'Copy error info' }));
    expect(writeText).toHaveBeenCalledWith('Error code: QX-099\ncoded\nThe action could not be completed.');
  });

  it('useToast outside the provider fails with its message', () => {
    function Lonely() {
      useToast();
      return null;
    }
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Lonely />)).toThrow('useToast must be used inside ToastProvider');
  });
});

describe('toastsOverflowing', () => {
  // Four error toasts of 264 px under a 52 px title bar in a 900 px window: 832 px of room.
  it.each([
    ['four that fit', [200, 200, 200, 200], 832, 0],
    ['the fourth 264 px error toast would end at 1,096 px', [264, 264, 264, 264], 832, 1],
    ['a tall newest one pushes out two', [100, 100, 300, 500], 832, 2],
    ['exactly full', [200, 200, 200, 208], 832, 0],
    ['the newest stays even when it alone is too tall', [100, 900], 832, 1],
    ['one toast', [900], 832, 0],
  ])('%s', (_, heights, room, expected) => {
    expect(toastsOverflowing(heights, room)).toBe(expected);
  });
});

describe('toastCopyText', () => {
  it('lists code, title, summary, numbered fixes and details in that order', () => {
    const text = toastCopyText(
      {
        id: '1',
        kind: 'error',
        title: 'Action failed',
        message: 'The app could not reach the update source.',
        code: 'QX-003',
        fixes: ['Check your internet connection and try again.', 'Try again in a minute.', 'Verify proxy.'],
        details: 'HTTP request failed: timed out',
      },
      english,
    );
    expect(text.split('\n')).toEqual([
      'Error code: QX-003',
      'Action failed',
      'The app could not reach the update source.',
      '',
      'Possible fixes:',
      '1. Check your internet connection and try again.',
      '2. Try again in a minute.',
      '3. Verify proxy.',
      '',
      'Details:',
      'HTTP request failed: timed out',
    ]);
  });

  it('a success toast copies just its title and message', () => {
    expect(toastCopyText({ id: '1', kind: 'success', title: 'Saved', message: 'Settings updated.' }, english)).toBe(
      'Saved\nSettings updated.',
    );
  });
});
