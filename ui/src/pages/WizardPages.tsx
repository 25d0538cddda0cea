// The wizard's first pages and the Settings and About pages in their
// simplest working form: each shows what the store knows and moves on.
import { useEffect, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { ArrowRight } from 'lucide-react';
import { appVersion } from '../shell';
import { useSetupStore } from '../store/setupStore';
import { resolveIntent } from '../progress/model';
import { stepTitle } from '../components/progress/StepList';
import { useText } from '../frame/text';
import { LoadingPanel, PageButton, usePageInit } from './pageParts';

function Page({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="glass-panel flex flex-col gap-5 p-8">
      <h1 className="text-3xl">{title}</h1>
      {children}
    </section>
  );
}

function Footer({ children }: { children: ReactNode }) {
  return <div className="flex flex-wrap justify-end gap-3">{children}</div>;
}

export function WelcomePage() {
  const t = useText();
  const navigate = useNavigate();
  usePageInit();
  return (
    <Page title={t('welcome_title')}>
      <p className="text-lg text-ink-primary">{t('welcome_subtitle')}</p>
      <p className="text-ink-muted">{t('welcome_desc')}</p>
      <Footer>
        <PageButton onClick={() => navigate('/path')}>
          {t('welcome_start')} <ArrowRight size={16} aria-hidden="true" />
        </PageButton>
      </Footer>
    </Page>
  );
}

export function PathPage() {
  const t = useText();
  const navigate = useNavigate();
  const ready = usePageInit();
  const folder = useSetupStore((s) => s.settings?.minecraftDir ?? '');
  if (!ready) return <LoadingPanel />;
  return (
    <Page title={t('wizard_step_path')}>
      <div className="glass-card rounded-xl p-4">
        <p className="text-xs uppercase tracking-[0.14em] text-ink-muted">{t('review_target')}</p>
        <p className="mt-1 break-all font-mono text-sm text-ink-primary">{folder}</p>
      </div>
      <Footer>
        <PageButton variant="secondary" onClick={() => navigate('/welcome')}>
          {t('common_back')}
        </PageButton>
        <PageButton onClick={() => navigate('/options')}>{t('common_next')}</PageButton>
      </Footer>
    </Page>
  );
}

export function OptionsPage() {
  const t = useText();
  const navigate = useNavigate();
  const ready = usePageInit();
  if (!ready) return <LoadingPanel />;
  return (
    <Page title={t('wizard_step_options')}>
      <Footer>
        <PageButton variant="secondary" onClick={() => navigate('/path')}>
          {t('common_back')}
        </PageButton>
        <PageButton onClick={() => navigate('/review')}>{t('common_next')}</PageButton>
      </Footer>
    </Page>
  );
}

export function ReviewPage() {
  const t = useText();
  const navigate = useNavigate();
  const ready = usePageInit();
  const plan = useSetupStore((s) => s.plan);
  const validation = useSetupStore((s) => s.validation);
  const folder = useSetupStore((s) => s.settings?.minecraftDir ?? '');
  const [confirming, setConfirming] = useState(false);
  if (!ready || !plan) return <LoadingPanel />;

  const intentLabel = t(`intent_${resolveIntent(plan)}`);
  const blocked = validation ? !validation.ok : false;
  const start = (force: boolean) => {
    const store = useSetupStore.getState();
    store.patchSettings({ archivePassword: '' });
    void store.execute('install', force);
    navigate('/install');
  };

  return (
    <Page title={t('review_title')}>
      <p className="text-ink-muted">{t('review_desc', { action: intentLabel.toLowerCase() })}</p>
      <div className="glass-card rounded-xl p-4">
        <p className="text-xs uppercase tracking-[0.14em] text-ink-muted">{t('review_target')}</p>
        <p className="mt-1 break-all font-mono text-sm text-ink-primary">{folder}</p>
      </div>
      <div>
        <h2 className="mb-2 text-sm uppercase tracking-[0.14em] text-ink-muted">{t('review_steps')}</h2>
        <ol className="flex flex-col gap-1 text-sm" data-testid="review-steps">
          {plan.steps.map((step) => (
            <li key={step.index} className={step.enabled ? 'text-ink' : 'text-ink-muted opacity-60'}>
              <span className="mr-3 font-mono text-xs text-ink-muted">{String(step.index).padStart(2, '0')}</span>
              {stepTitle(step.name)}
              {step.enabled ? null : ` ${t('review_step_skipped')}`}
            </li>
          ))}
        </ol>
      </div>
      {blocked && validation?.errors[0] ? <p className="text-error">{t('review_validation_blocked')}</p> : null}
      {confirming ? (
        <div className="rounded-xl border border-line-strong bg-warning-bg p-4" role="alertdialog">
          <p className="font-semibold text-ink-primary">{t('review_up_to_date_title')}</p>
          <p className="mt-1 text-sm text-ink">{t('review_up_to_date_desc')}</p>
          <div className="mt-3 flex justify-end gap-3">
            <PageButton variant="secondary" onClick={() => setConfirming(false)}>
              {t('common_back')}
            </PageButton>
            <PageButton onClick={() => start(true)}>{t('common_reinstall')}</PageButton>
          </div>
        </div>
      ) : null}
      <Footer>
        <PageButton variant="secondary" onClick={() => navigate('/welcome')}>
          {t('common_cancel')}
        </PageButton>
        <PageButton
          disabled={blocked}
          onClick={() => (plan.requiresConfirmation ? setConfirming(true) : start(false))}
        >
          {intentLabel} <ArrowRight size={16} aria-hidden="true" />
        </PageButton>
      </Footer>
    </Page>
  );
}

export function SettingsPage() {
  const t = useText();
  const ready = usePageInit();
  const configPath = useSetupStore((s) => s.scan?.configPath ?? '');
  if (!ready) return <LoadingPanel />;
  return (
    <Page title={t('settings_title')}>
      <p className="text-ink-muted">{t('settings_desc')}</p>
      <p className="break-all font-mono text-sm text-ink">{configPath}</p>
    </Page>
  );
}

export function AboutPage() {
  const t = useText();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    appVersion().then(
      (value) => alive && setVersion(value),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);
  return (
    <Page title={t('about_title')}>
      <p className="text-ink">
        {t('about_app_version')}: <span className="font-mono">{version ?? '…'}</span>
      </p>
    </Page>
  );
}
