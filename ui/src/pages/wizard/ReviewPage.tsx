// Step 4: the choices, the overrides and the plan's steps; starts the run,
// asking first when the folder is already up to date.
import { useEffect, useState, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router';
import { ArrowRight, TriangleAlert } from 'lucide-react';
import { Button, ModalDialog } from '../../components/controls';
import { translateBackendText, useLocale, type Translate, type TranslationKey } from '../../i18n';
import { joinClasses } from '../../lib/joinClasses';
import { collectOverrides, type Override } from '../../lib/overrides';
import { sanitizeVersionLabel } from '../../lib/versionLabel';
import { launcherNameKey } from '../../lib/launcherLabels';
import { intentLabelKey } from '../../lib/wizardLabels';
import { resolveIntent, type Intent } from '../../progress/model';
import { useSetupStore } from '../../store/setupStore';
import { LoadingPanel, usePageInit } from '../pageParts';
import { Block, PageColumn, PageFooter } from './pageBlocks';

function overrideText(override: Override, t: Translate): string {
  const flag = (value: string | boolean) => t(value ? 'common_yes' : 'common_no');
  switch (override.kind) {
    case 'modpackUrl':
      return t('review_override_modpack_url', { value: String(override.value) });
    case 'localArchivePath':
      return t('review_override_local_archive', { value: String(override.value) });
    case 'prefer7z':
      return t('review_override_prefer_7z', { value: flag(override.value) });
    case 'showForgeInstallerLogs':
      return t('review_override_show_forge_logs', { value: flag(override.value) });
  }
}

function Card({ title, edit, children }: { title: string; edit: { to: string; label: string }; children: ReactNode }) {
  return (
    <div className="glass-card rounded-2xl p-5">
      <div className="flex items-center justify-between gap-3">
        <h2 className="text-[11px] font-semibold tracking-wider text-ink-muted uppercase">{title}</h2>
        <Link to={edit.to} className="text-sm font-semibold text-veldrastan-gold underline-offset-4 hover:underline">
          {edit.label}
        </Link>
      </div>
      <div className="mt-2">{children}</div>
    </div>
  );
}

// A whole sentence per intent: the intent's button word does not fit every
// language's sentence.
const REVIEW_SENTENCE: Record<Intent, TranslationKey> = {
  install: 'review_desc_install',
  upgrade: 'review_desc_upgrade',
  reinstall: 'review_desc_reinstall',
};

export function ReviewPage() {
  const { t } = useLocale();
  const navigate = useNavigate();
  const initialized = usePageInit();
  const settings = useSetupStore((s) => s.settings);
  const scan = useSetupStore((s) => s.scan);
  const plan = useSetupStore((s) => s.plan);
  const validation = useSetupStore((s) => s.validation);
  const running = useSetupStore((s) => s.running || s.busy);
  const [reinstallDialogOpen, setReinstallDialogOpen] = useState(false);

  useEffect(() => {
    if (settings) void useSetupStore.getState().refreshPlan('install', false);
  }, [settings]);

  if (!initialized || !settings) return <LoadingPanel />;

  const intent = resolveIntent(plan);
  const intentLabel = t(intentLabelKey(intent));
  const overrides = collectOverrides(settings, scan?.settings);
  const versionOr = (text: string | null | undefined) => sanitizeVersionLabel(text) || t('common_unknown');
  const validationOk = validation?.ok === true;

  const start = (force: boolean) => {
    const store = useSetupStore.getState();
    store.patchSettings({ archivePassword: '' });
    void store.execute('install', force);
    navigate('/install');
  };

  const lines: Array<[string, string]> = [
    [t('review_channel'), t(settings.archiveChannel === 'beta' ? 'options_beta_value' : 'options_release_value')],
    [t('review_forge'), t(settings.installForge ? 'common_yes' : 'common_no')],
    [t('review_launcher'), t(launcherNameKey(settings.launcherKind))],
    [t('review_memory'), `${settings.minecraftMemoryMib / 1024} GiB`],
    [t('review_current'), versionOr(plan?.localVersion)],
    [t('review_available'), versionOr(plan?.onlineVersion)],
  ];

  return (
    <PageColumn width={880} testId="review-page">
      <Block>
        <div className="flex flex-wrap items-center gap-3">
          <h1 className="text-3xl">{t('review_title')}</h1>
          <span
            className="rounded-full bg-brand-highlight px-3 py-1 text-xs font-semibold text-veldrastan-gold uppercase"
            data-testid="intent-badge"
          >
            {intentLabel}
          </span>
        </div>
        <p className="mt-1.5 text-ink-muted">{t(REVIEW_SENTENCE[intent])}</p>
      </Block>

      <Block className="grid gap-4 md:grid-cols-2">
        <Card title={t('review_target')} edit={{ to: '/path', label: t('common_edit') }}>
          <p className="break-all font-mono text-sm text-ink-primary" data-testid="review-folder">
            {settings.minecraftDir}
          </p>
        </Card>
        <Card title={t('review_options')} edit={{ to: '/options', label: t('common_edit') }}>
          <ul className="flex flex-col gap-1 text-sm text-ink" data-testid="review-options">
            {lines.map(([label, value]) => (
              <li key={label}>
                <span className="text-ink-muted">{label}: </span>
                <span className="text-ink-primary">{value}</span>
              </li>
            ))}
          </ul>
        </Card>
      </Block>

      {overrides.length > 0 && (
        <Block className="rounded-2xl border border-warning/40 bg-warning-bg p-5" data-testid="review-overrides">
          <h2 className="flex items-center gap-2 text-sm font-semibold text-warning">
            <TriangleAlert aria-hidden="true" className="size-4" />
            {t('review_overrides')}
          </h2>
          <ul className="mt-2 flex flex-col gap-1 text-sm break-all text-ink">
            {overrides.map((override) => (
              <li key={override.kind}>{overrideText(override, t)}</li>
            ))}
          </ul>
        </Block>
      )}

      <Block className="glass-panel p-6">
        <h2 className="text-[11px] font-semibold tracking-wider text-ink-muted uppercase">{t('review_steps')}</h2>
        <ol className="mt-3 flex flex-col gap-2" data-testid="review-steps">
          {(plan?.steps ?? []).map((step) => (
            <li
              key={step.index}
              className={joinClasses(
                'flex items-center gap-3 text-sm',
                step.enabled ? 'text-ink-primary' : 'text-ink-muted opacity-60',
              )}
            >
              <span
                aria-hidden="true"
                className={joinClasses(
                  'size-2.5 shrink-0 rotate-45 rounded-[2px]',
                  step.enabled
                    ? 'bg-gradient-to-br from-veldrastan-red to-veldrastan-orange shadow-glow-orange'
                    : 'border border-line-strong bg-surface-3',
                )}
              />
              <span className="font-mono text-xs text-ink-muted">{String(step.index).padStart(2, '0')}</span>
              <span>
                {translateBackendText(step.name, t)}
                {step.enabled ? '' : ` ${t('review_step_skipped')}`}
              </span>
            </li>
          ))}
        </ol>
        {validation && !validation.ok && validation.errors[0] && (
          <p className="mt-4 text-sm text-error" role="alert">
            {t('review_validation_blocked')}
          </p>
        )}
      </Block>

      <PageFooter>
        <Button variant="secondary" onClick={() => navigate('/welcome')}>
          {t('common_cancel')}
        </Button>
        <Button
          disabled={!validationOk || running}
          onClick={() => (plan?.requiresConfirmation ? setReinstallDialogOpen(true) : start(false))}
        >
          {intentLabel} <ArrowRight aria-hidden="true" className="size-4" />
        </Button>
      </PageFooter>

      <ModalDialog
        open={reinstallDialogOpen}
        title={t('review_up_to_date_title')}
        description={t('review_up_to_date_desc')}
        confirmLabel={t('common_reinstall')}
        cancelLabel={t('common_back')}
        onConfirm={() => {
          setReinstallDialogOpen(false);
          start(true);
        }}
        onCancel={() => setReinstallDialogOpen(false)}
      >
        {null}
      </ModalDialog>
    </PageColumn>
  );
}
