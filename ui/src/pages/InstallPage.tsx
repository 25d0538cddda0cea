// Follows the run another page started: progress, cancel, the archive
// password prompt with its retry, and the move on to the Done page.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { AnimatePresence, motion, useReducedMotion } from 'motion/react';
import { Eye, EyeOff, LoaderCircle } from 'lucide-react';
import { openFolder } from '../backend/api';
import { EtaDisplay } from '../components/progress/EtaDisplay';
import { LogsPanel } from '../components/progress/LogsPanel';
import { ProgressBar } from '../components/progress/ProgressBar';
import { ProgressRing } from '../components/progress/ProgressRing';
import { StepList } from '../components/progress/StepList';
import { Button, FieldLabel, Input, ModalDialog, Notice } from '../components/controls';
import { useToast } from '../components/toast';
import { EXTRACT_STEP_NAME, translateBackendText, useLocale, type Translate, type TranslationKey } from '../i18n';
import { classifyError } from '../lib/errorCodes';
import { isPasswordError, isWrongPasswordError, sanitizeMessage } from '../lib/messages';
import { EASE_OUT_QUINT, MOTION_DURATION } from '../motion/presets';
import {
  buildProgressModel,
  findArchivePathInLogs,
  outcomeOf,
  resolveIntent,
  resolveTimeDisplay,
  type Intent,
  type RunOutcome,
  type TimeDisplay,
} from '../progress/model';
import { useSetupStore, type RunAttempt } from '../store/setupStore';
import type { InstallPlan } from '../backend/types';
import { joinClasses } from '../lib/joinClasses';
import { LoadingPanel, usePageInit } from './pageParts';
import { STICKY_ACTIONS } from './wizard/pageBlocks';

export const SUCCESS_FINISH_MS = 750;
export const FAILURE_FINISH_MS = 260;

/** The first sentence of a text, or the whole text when that is empty. */
export function firstSentence(text: string): string {
  const first = text.split(/(?<=[.!?])\s+/)[0]?.trim() ?? '';
  return first || text;
}

interface StatusInput {
  cancelling: boolean;
  outcome: RunOutcome | null;
  statusMessage: string | null | undefined;
  awaitingPassword: boolean;
  running: boolean;
  /** The run removes the pack rather than installing it. */
  uninstall?: boolean;
  /** What a failed run failed on, as the player reads it. */
  failure?: string | null;
  /** A new run's checks are under way: the last run's events are not this one's. */
  starting?: boolean;
}

export function statusText(t: Translate, s: StatusInput): string {
  let text: string;
  if (s.cancelling) text = t('install_state_cancelling');
  else if (s.outcome === 'cancelled')
    text = t(s.uninstall ? 'install_state_uninstall_cancelled' : 'install_state_cancelled');
  // The pause reads the same whatever late events of the stopped run say.
  else if (s.awaitingPassword) text = t('password_modal_waiting');
  else if (s.failure) text = s.failure;
  // The run's answer can come before its last events: it is complete all the same.
  else if (s.outcome === 'success')
    text = t(s.uninstall ? 'status_uninstall_complete' : 'status_installation_complete');
  else if (s.starting) text = t('install_starting');
  else if (s.statusMessage) text = translateBackendText(s.statusMessage, t);
  else if (s.running) text = t('install_starting');
  else text = t('common_loading');
  return sanitizeMessage(text);
}

const HEADLINE_KEYS: Record<Intent, TranslationKey> = {
  install: 'install_headline_install',
  upgrade: 'install_headline_upgrade',
  reinstall: 'install_headline_reinstall',
};

const TIME_LABEL_KEYS: Record<Exclude<TimeDisplay, 'eta' | 'none'>, TranslationKey> = {
  retrying: 'install_state_retrying',
  resumed: 'install_state_resumed',
  cancelling: 'install_state_cancelling',
  measuring: 'install_eta_calculating',
};

export function InstallPage() {
  const { t } = useLocale();
  const navigate = useNavigate();
  const { showToast } = useToast();
  const reduced = useReducedMotion() === true;
  const ready = usePageInit();

  const running = useSetupStore((s) => s.running);
  const busy = useSetupStore((s) => s.busy);
  const attempt = useSetupStore((s) => s.attempt);
  const cancelling = useSetupStore((s) => s.cancelling);
  const plan = useSetupStore((s) => s.plan);
  const progress = useSetupStore((s) => s.progress);
  const result = useSetupStore((s) => s.result);
  const logs = useSetupStore((s) => s.logs);
  const error = useSetupStore((s) => s.error);
  const settings = useSetupStore((s) => s.settings);
  const clearLogs = useSetupStore((s) => s.clearLogs);

  const [logsOpen, setLogsOpen] = useState(false);
  const [passwordDialogOpen, setPasswordDialogOpen] = useState(false);
  const [passwordInput, setPasswordInput] = useState('');
  const [passwordVisible, setPasswordVisible] = useState(false);
  const [passwordSubmitted, setPasswordSubmitted] = useState(false);
  const [lastPromptedError, setLastPromptedError] = useState('');
  const [passwordDismissed, setPasswordDismissed] = useState(false);

  const outcome = outcomeOf(result);
  // A new run's checks before it starts: nothing of the last run's progress is this one's.
  const starting = busy && !running && attempt?.started === false;
  const shownProgress = starting ? null : progress;
  const runView = { progress: shownProgress, running, cancelling, outcome };
  const progressView = buildProgressModel(runView);
  const passwordError = isPasswordError(error);
  const wrongPassword = isWrongPasswordError(error);
  const awaitingPassword = !running && passwordError && !passwordDismissed;
  const pageBusy = running || cancelling || awaitingPassword;
  const showFailure = outcome === 'failed' && !awaitingPassword;
  // Neither a run nor its checks under way, and no outcome: the last attempt
  // stopped before its run (or there was none, as after a reload).
  const notStarted = !running && !busy && !result;

  // Finish rule: a finished run that is neither cancelled nor stopped for the
  // password clears the password and moves on to the summary.
  useEffect(() => {
    if (running || !result || result.response.cancelled) return undefined;
    const failedForPassword = !result.response.success && isPasswordError(result.response.message);
    if (failedForPassword) return undefined;
    useSetupStore.getState().patchSettings({ archivePassword: '' });
    const timer = setTimeout(() => navigate('/done'), result.response.success ? SUCCESS_FINISH_MS : FAILURE_FINISH_MS);
    return () => clearTimeout(timer);
  }, [running, result, navigate]);

  // The dialog opens by itself once per distinct password failure text.
  useEffect(() => {
    if (running || !error || !isPasswordError(error) || error === lastPromptedError) return undefined;
    const timer = setTimeout(() => {
      setPasswordInput('');
      setPasswordVisible(false);
      setPasswordSubmitted(false);
      setPasswordDismissed(false);
      setPasswordDialogOpen(true);
      setLastPromptedError(error);
    }, 0);
    return () => clearTimeout(timer);
  }, [error, lastPromptedError, running]);

  if (!ready || !plan) return <LoadingPanel />;

  const openPasswordDialog = () => {
    setPasswordInput('');
    setPasswordVisible(false);
    setPasswordSubmitted(false);
    setPasswordDialogOpen(true);
  };

  const cancelPasswordDialog = () => {
    setPasswordDialogOpen(false);
    setPasswordVisible(false);
    setPasswordSubmitted(false);
    setPasswordDismissed(true);
  };

  const confirmPassword = async () => {
    setPasswordSubmitted(true);
    const password = passwordInput.trim();
    if (!password) {
      showToast({ kind: 'error', title: t('password_modal_title'), message: t('password_modal_required') });
      return;
    }
    const store = useSetupStore.getState();
    store.patchSettings({ archivePassword: password });
    const previousLocalArchive = store.settings?.localArchivePath ?? '';
    // Reuse the archive the failed run already put on disk.
    const foundArchive = findArchivePathInLogs(store.fullLogs);
    if (foundArchive) store.patchSettings({ localArchivePath: foundArchive });
    setPasswordDialogOpen(false);
    setPasswordVisible(false);
    setPasswordSubmitted(false);
    setPasswordDismissed(false);
    try {
      await useSetupStore.getState().execute('install', true);
    } finally {
      if (foundArchive && foundArchive !== previousLocalArchive) {
        useSetupStore.getState().patchSettings({ localArchivePath: previousLocalArchive });
      }
    }
  };

  if (notStarted) {
    return <NotStarted t={t} attempt={attempt} error={error} plan={plan} onNavigate={navigate} />;
  }

  // The plan the run started on: the one refreshed after it may say "reinstall".
  const runPlan = attempt?.started && attempt.plan ? attempt.plan : plan;
  const uninstall = (result?.action ?? attempt?.action) === 'uninstall';
  const extractStep = runPlan.steps.find((step) => step.name === EXTRACT_STEP_NAME)?.index;
  // Waiting for the password is always a pause at the extraction, however
  // the run's last events and its answer were ordered.
  const lastStep = Math.max(0, ...runPlan.steps.map((step) => step.index));
  // A success leaves every step done, however late its last events come.
  const activeStep =
    outcome === 'success' ? lastStep : awaitingPassword && extractStep ? extractStep : (shownProgress?.stepIndex ?? 0);
  const headline = t(uninstall ? 'install_headline_uninstall' : HEADLINE_KEYS[resolveIntent(runPlan)]);
  const failure = showFailure && result ? classifyError(result.response.message, t).summary : null;
  const status = statusText(t, {
    cancelling,
    outcome,
    statusMessage: shownProgress?.statusMessage,
    awaitingPassword,
    running,
    uninstall,
    failure,
    starting,
  });
  const currentStep = runPlan.steps.find((step) => step.index === activeStep);
  const caption = currentStep ? translateBackendText(currentStep.name, t) : t('common_loading');
  const ringValue =
    (running || starting) && typeof shownProgress?.overallProgress !== 'number' ? null : progressView.progress;
  const succeeded = !running && result?.response.success === true;
  const timeKey = resolveTimeDisplay(runView, progressView);
  const passwordMissing = passwordSubmitted && passwordInput.trim() === '';

  return (
    <div className="mx-auto flex w-full max-w-[980px] flex-col gap-5" data-testid="install-page">
      <header className="flex flex-col gap-1">
        <h1 className="flex items-center gap-3 text-3xl">
          {pageBusy ? (
            <LoaderCircle
              size={26}
              aria-hidden="true"
              className={reduced ? 'text-brand-glow' : 'animate-spin text-brand-glow'}
            />
          ) : null}
          {headline}
        </h1>
        <p className={showFailure ? 'text-error' : 'text-ink-muted'} data-testid="install-sentence">
          {firstSentence(status)}
        </p>
      </header>

      <section className="glass-panel grid gap-6 p-6 md:grid-cols-[300px_minmax(0,1fr)]">
        <div className="flex flex-col items-center gap-4">
          <ProgressRing
            value={ringValue}
            failed={showFailure}
            intensity={progressView.motionIntensity}
            visualState={progressView.state}
            caption={caption}
            workingLabel={t('common_working')}
          />
          <div className="flex min-h-16 items-center justify-center" data-testid="install-time">
            <AnimatePresence mode="wait" initial={false}>
              <motion.div
                key={timeKey}
                initial={{ opacity: 0, y: 5 }}
                animate={{ opacity: 1, y: 0 }}
                exit={{ opacity: 0, y: -5 }}
                transition={{ duration: MOTION_DURATION.fast, ease: EASE_OUT_QUINT }}
              >
                {timeKey === 'eta' ? (
                  <EtaDisplay text={progressView.etaText ?? ''} label={t('install_eta_label')} />
                ) : timeKey !== 'none' ? (
                  <span className="rounded-full border border-line-strong bg-surface-3 px-3 py-1 text-xs text-ink-muted">
                    {t(TIME_LABEL_KEYS[timeKey])}
                  </span>
                ) : null}
              </motion.div>
            </AnimatePresence>
          </div>
        </div>
        <div className="flex min-w-0 flex-col gap-4">
          <div>
            <p className="text-[11px] uppercase tracking-[0.16em] text-ink-muted">{t('install_current_step_title')}</p>
            <p className="mt-1 truncate text-lg font-semibold text-ink-primary" data-testid="install-caption">
              {caption}
            </p>
          </div>
          <ProgressBar value={progressView.phaseProgress} label={t('install_step_progress')} />
          <p className="text-sm text-ink" data-testid="install-status">
            {status}
          </p>
          <div>
            <p className="mb-2 text-[11px] uppercase tracking-[0.16em] text-ink-muted">{t('install_details_title')}</p>
            <StepList
              steps={runPlan.steps}
              activeStep={activeStep}
              running={pageBusy}
              failed={showFailure}
              paused={awaitingPassword}
              cancelled={outcome === 'cancelled'}
            />
          </div>
        </div>
      </section>

      <LogsPanel open={logsOpen} logs={logs} onToggle={() => setLogsOpen((open) => !open)} onClear={clearLogs} />

      <div className={joinClasses(STICKY_ACTIONS, 'flex flex-wrap justify-end gap-3')} data-testid="install-actions">
        {running || cancelling ? (
          <Button variant="secondary" disabled={cancelling} onClick={() => void useSetupStore.getState().cancel()}>
            {t(cancelling ? 'install_state_cancelling' : 'common_cancel')}
          </Button>
        ) : null}
        {showFailure ? (
          <>
            <Button onClick={openPasswordDialog}>{t(passwordError ? 'common_continue' : 'common_retry')}</Button>
            <Button variant="secondary" onClick={() => navigate('/done')}>
              {t('install_view_summary')}
            </Button>
          </>
        ) : null}
        {awaitingPassword ? <Button onClick={openPasswordDialog}>{t('common_continue')}</Button> : null}
        {outcome === 'cancelled' && !running ? (
          <>
            <Button onClick={() => void useSetupStore.getState().execute(result!.action, result!.force)}>
              {t('common_retry')}
            </Button>
            <Button variant="secondary" onClick={() => navigate('/done')}>
              {t('install_view_summary')}
            </Button>
          </>
        ) : null}
        {succeeded && settings ? (
          <>
            <Button onClick={() => navigate('/done')}>{t('common_continue')}</Button>
            <Button variant="secondary" onClick={() => void openFolder(settings.minecraftDir).catch(() => undefined)}>
              {t('common_open_folder')}
            </Button>
          </>
        ) : null}
      </div>

      {succeeded && !reduced ? (
        <motion.div
          key={result?.completedAt}
          aria-hidden="true"
          data-testid="success-flash"
          className="pointer-events-none fixed inset-0 z-[60]"
          style={{
            background:
              'radial-gradient(circle at 50% 45%, rgba(255, 170, 90, .35), rgba(255, 77, 61, .12) 45%, transparent 70%)',
          }}
          initial={{ opacity: 0, scale: 0.92 }}
          animate={{ opacity: [0, 0.85, 0], scale: [0.92, 1, 1.04] }}
          transition={{ duration: MOTION_DURATION.epic, ease: EASE_OUT_QUINT }}
        />
      ) : null}

      <ModalDialog
        open={passwordDialogOpen}
        title={t(wrongPassword ? 'password_modal_wrong_title' : 'password_modal_title')}
        description={t(wrongPassword ? 'password_modal_wrong_desc' : 'password_modal_desc')}
        confirmLabel={t('password_modal_confirm')}
        cancelLabel={t('common_cancel')}
        onConfirm={() => void confirmPassword()}
        onCancel={cancelPasswordDialog}
      >
        <FieldLabel htmlFor="archive-password">{t('password_modal_label')}</FieldLabel>
        <div className="relative">
          <Input
            id="archive-password"
            type={passwordVisible ? 'text' : 'password'}
            value={passwordInput}
            placeholder={t('password_modal_placeholder')}
            autoComplete="off"
            onChange={(event) => setPasswordInput(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                void confirmPassword();
              }
            }}
            className="pr-24"
          />
          <button
            type="button"
            onClick={() => setPasswordVisible((visible) => !visible)}
            className="absolute right-2 top-1/2 flex -translate-y-1/2 items-center gap-1 rounded-md px-2 py-1 text-xs text-ink-muted hover:bg-surface-4"
          >
            {passwordVisible ? <EyeOff size={14} aria-hidden="true" /> : <Eye size={14} aria-hidden="true" />}
            {t(passwordVisible ? 'password_modal_hide' : 'password_modal_show')}
          </button>
        </div>
        {passwordMissing ? <p className="mt-2 text-sm text-error">{t('password_modal_required')}</p> : null}
      </ModalDialog>
    </div>
  );
}

interface NotStartedProps {
  t: Translate;
  attempt: RunAttempt | null;
  error: string | null;
  plan: InstallPlan;
  onNavigate: (to: string) => void;
}

/** The page when no run is going: it says whether one was asked for, why it stopped, and the way on. */
function NotStarted({ t, attempt, error, plan, onNavigate }: NotStartedProps) {
  const upToDate = attempt?.action === 'install' && !attempt.force && plan.requiresConfirmation;
  const classified = attempt && error ? classifyError(error, t) : null;
  const reason = classified?.summary ?? (attempt && upToDate ? t('review_up_to_date_desc') : t('install_no_run_desc'));
  return (
    <div
      className="mx-auto flex w-full max-w-[980px] flex-col gap-5"
      data-testid="install-page"
      data-state="not-started"
    >
      <header className="flex flex-col gap-1">
        <h1 className="text-3xl">{t(attempt ? 'install_not_started_title' : 'install_no_run_title')}</h1>
        <p className={classified ? 'text-error' : 'text-ink-muted'} data-testid="install-sentence">
          {firstSentence(sanitizeMessage(reason))}
        </p>
      </header>
      <section className="glass-panel flex flex-col gap-3 p-6">
        <Notice kind={classified ? 'error' : 'info'} message={reason} />
        {classified?.details ? (
          <p className="text-sm text-ink" data-testid="install-status">
            {classified.details}
          </p>
        ) : null}
      </section>
      <div className={joinClasses(STICKY_ACTIONS, 'flex flex-wrap justify-end gap-3')} data-testid="install-actions">
        <Button variant="secondary" onClick={() => onNavigate(attempt?.action === 'uninstall' ? '/settings' : '/path')}>
          {t('common_back')}
        </Button>
        <Button onClick={() => onNavigate('/review')}>{t('wizard_step_review')}</Button>
      </div>
    </div>
  );
}
