// The outcome of the last run, its full log on a failure, and the player's launcher.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { motion, useReducedMotion } from 'motion/react';
import { Check } from 'lucide-react';
import { listLaunchersCached, openLauncher, warmLauncherList } from '../backend/api';
import type { LauncherInstance } from '../backend/types';
import { lastLines, useCopyLines } from '../components/progress/LogsPanel';
import { Button, FieldLabel, ModalDialog, SelectField, type SelectOption } from '../components/controls';
import { useToast } from '../components/toast';
import { useLocale, type Translate } from '../i18n';
import { classifyError } from '../lib/errorCodes';
import { detectedLauncherLabel } from '../lib/launcherLabels';
import { sanitizeMessage } from '../lib/messages';
import { EASE_OUT_EXPO, MOTION_DURATION } from '../motion/presets';
import { useSetupStore } from '../store/setupStore';
import { LoadingPanel, usePageInit } from './pageParts';
import { classifiedToast } from './wizard/classifiedToast';

function launcherOption(t: Translate, launcher: LauncherInstance): SelectOption {
  return { value: launcher.id, ...detectedLauncherLabel(t, launcher) };
}

function SuccessBadge({ reduced }: { reduced: boolean }) {
  return (
    <div className="relative mx-auto flex h-20 w-20 items-center justify-center" aria-hidden="true">
      {reduced
        ? null
        : [0, 0.18].map((delay) => (
            <motion.span
              key={delay}
              className="absolute inset-0 rounded-full border-2 border-success"
              initial={{ scale: 0.9, opacity: 0.7 }}
              animate={{ scale: 2.4, opacity: 0 }}
              transition={{ duration: MOTION_DURATION.epic, ease: EASE_OUT_EXPO, delay }}
            />
          ))}
      <span
        className="relative flex h-20 w-20 items-center justify-center rounded-full"
        style={{
          background: 'linear-gradient(135deg, #2fbf8a, var(--success))',
          boxShadow: '0 0 32px -6px rgba(69, 224, 166, .6)',
        }}
      >
        <Check size={36} strokeWidth={3} style={{ color: '#04140d' }} />
      </span>
    </div>
  );
}

export function DonePage() {
  const { t } = useLocale();
  const navigate = useNavigate();
  const { showToast } = useToast();
  const reduced = useReducedMotion() === true;
  usePageInit();
  const initialized = useSetupStore((s) => s.initialized);
  const result = useSetupStore((s) => s.result);
  const fullLogs = useSetupStore((s) => s.fullLogs);
  const clearLogs = useSetupStore((s) => s.clearLogs);

  const [logsShown, setLogsShown] = useState(false);
  const [launcherDialogOpen, setLauncherDialogOpen] = useState(false);
  const [launchersLoading, setLaunchersLoading] = useState(false);
  const [launchersLoaded, setLaunchersLoaded] = useState(false);
  const [launcherList, setLauncherList] = useState<LauncherInstance[]>([]);
  const [selectedLauncherId, setSelectedLauncherId] = useState('');
  const { copied, copy } = useCopyLines(fullLogs);
  const shownLogs = useMemo(() => lastLines(fullLogs), [fullLogs]);

  const failedToast = useCallback(
    (reason: unknown) => void showToast(classifiedToast(reason, t, 'launcher_toast_failed_title')),
    [showToast, t],
  );

  const loadLaunchers = useCallback(async (): Promise<LauncherInstance[]> => {
    setLaunchersLoading(true);
    try {
      const list = await listLaunchersCached();
      setLaunchersLoaded(true);
      setLauncherList(list);
      setSelectedLauncherId((current) => (list.some((l) => l.id === current) ? current : (list[0]?.id ?? '')));
      return list;
    } catch (reason) {
      setLaunchersLoaded(true);
      setLauncherList([]);
      setSelectedLauncherId('');
      failedToast(reason);
      return [];
    } finally {
      setLaunchersLoading(false);
    }
  }, [failedToast]);

  useEffect(() => {
    warmLauncherList();
    void loadLaunchers();
  }, [loadLaunchers]);

  const startLauncher = async (id: string) => {
    try {
      await openLauncher(id);
      showToast({
        kind: 'success',
        title: t('launcher_toast_opened_title'),
        message: t('launcher_toast_opened_message'),
      });
      setLauncherDialogOpen(false);
    } catch (reason) {
      failedToast(reason);
    }
  };

  const onOpenLauncher = async () => {
    if (launchersLoaded) {
      if (launcherList.length === 1) void startLauncher(launcherList[0].id);
      else setLauncherDialogOpen(true);
      return;
    }
    setLauncherDialogOpen(true);
    const list = await loadLaunchers();
    if (list.length === 1) {
      setLauncherDialogOpen(false);
      void startLauncher(list[0].id);
    }
  };

  const confirmLauncher = () => {
    if (launcherList.length === 0 || !selectedLauncherId) {
      setLauncherDialogOpen(false);
      return;
    }
    void startLauncher(selectedLauncherId);
  };

  if (!initialized) return <LoadingPanel />;
  if (!result) return <NoResult t={t} onBack={() => navigate('/welcome')} />;

  const success = result.response.success;
  const classified = classifyError(result.response.message, t);

  return (
    <div className="mx-auto flex w-full max-w-[860px] flex-col gap-5" data-testid="done-page">
      {success ? (
        <section className="glass-panel flex flex-col items-center gap-4 p-10 text-center" data-testid="done-success">
          <SuccessBadge reduced={reduced} />
          <h1 className="text-3xl">{t(result.action === 'uninstall' ? 'done_uninstall_success' : 'done_success')}</h1>
          <p className="text-ink-muted">{sanitizeMessage(result.response.message)}</p>
          <div className="mt-2 flex flex-wrap justify-center gap-3">
            <Button onClick={() => void onOpenLauncher()}>{t('common_open_launcher')}</Button>
            <Button variant="secondary" onClick={() => navigate('/welcome')}>
              {t('common_back')}
            </Button>
          </div>
        </section>
      ) : (
        <section className="glass-panel flex flex-col gap-4 p-8" data-testid="done-failure">
          <h1 className="text-3xl">{t(result.action === 'uninstall' ? 'done_uninstall_failed' : 'done_failed')}</h1>
          <p className="text-ink-muted">{t('done_review_retry')}</p>
          <div className="rounded-xl border border-error/40 bg-error-bg p-4 text-sm text-ink-primary" role="alert">
            <p>{classified.summary || t('toast_setup_failed_message')}</p>
            {classified.details ? (
              <p className="mt-2 [overflow-wrap:anywhere]" data-testid="done-failure-cause">
                {classified.details}
              </p>
            ) : null}
            {classified.fixes.length > 0 ? (
              <p className="mt-2 text-ink-muted" data-testid="done-failure-fix">
                {classified.fixes[0]}
              </p>
            ) : null}
            {classified.code ? (
              <p className="mt-2 text-xs text-ink-muted">
                {t('error_code_label')}: <span className="font-mono">{classified.code}</span>
              </p>
            ) : null}
          </div>
          <div className="flex flex-wrap gap-3">
            <Button onClick={() => navigate('/review')}>{t('common_retry')}</Button>
            <Button variant="secondary" aria-expanded={logsShown} onClick={() => setLogsShown((shown) => !shown)}>
              {t(logsShown ? 'common_hide_logs' : 'common_show_logs')}
            </Button>
            <Button variant="secondary" onClick={() => void onOpenLauncher()}>
              {t('common_open_launcher')}
            </Button>
            <Button variant="secondary" onClick={() => navigate('/review')}>
              {t('common_back')}
            </Button>
          </div>
          {logsShown ? (
            <div className="flex flex-col gap-2">
              <div
                className="max-h-[18rem] overflow-auto rounded-lg p-3 font-mono text-xs leading-relaxed [overflow-wrap:anywhere]"
                style={{ color: '#d9c9b4', background: '#04040a' }}
                data-testid="done-logs"
              >
                {fullLogs.length === 0 ? (
                  <p>{t('done_no_logs')}</p>
                ) : (
                  shownLogs.lines.map((line, i) => (
                    <div key={shownLogs.start + i} className="flex gap-2">
                      <span aria-hidden="true" className="select-none opacity-40">
                        ›
                      </span>
                      <span className="min-w-0 whitespace-pre-wrap">{sanitizeMessage(line)}</span>
                    </div>
                  ))
                )}
              </div>
              <div className="flex justify-end gap-2">
                <Button variant="secondary" size="sm" onClick={() => void copy()}>
                  {t(copied ? 'common_copied' : 'common_copy_logs')}
                </Button>
                <Button variant="secondary" size="sm" onClick={clearLogs}>
                  {t('common_clear_logs')}
                </Button>
              </div>
            </div>
          ) : null}
        </section>
      )}

      <ModalDialog
        open={launcherDialogOpen}
        title={t('launcher_modal_title')}
        description={t('launcher_modal_desc')}
        confirmLabel={t(launcherList.length > 0 ? 'common_continue' : 'common_close')}
        cancelLabel={t('common_cancel')}
        onConfirm={confirmLauncher}
        onCancel={() => setLauncherDialogOpen(false)}
      >
        {launchersLoading ? (
          <p className="text-ink-muted">{t('common_loading')}</p>
        ) : launcherList.length > 0 ? (
          <>
            <FieldLabel id="launcher-select-label">{t('launcher_modal_label')}</FieldLabel>
            <SelectField
              id="launcher-select"
              aria-labelledby="launcher-select-label"
              value={selectedLauncherId}
              onValueChange={setSelectedLauncherId}
              options={launcherList.map((launcher) => launcherOption(t, launcher))}
            />
          </>
        ) : (
          <p className="text-ink-muted">{t('launcher_modal_no_launchers')}</p>
        )}
      </ModalDialog>
    </div>
  );
}

function NoResult({ t, onBack }: { t: Translate; onBack: () => void }) {
  return (
    <section className="glass-panel flex flex-col items-start gap-4 p-8" data-testid="done-no-result">
      <p className="text-ink">{t('done_no_result')}</p>
      <Button onClick={onBack}>{t('common_back')}</Button>
    </section>
  );
}
