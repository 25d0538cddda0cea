// Preferences outside the wizard, the only place that writes the settings
// file, and the removal of the modpack files.
import { useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Coffee, Languages, Palette, ShieldCheck, Trash2 } from 'lucide-react';
import { Button, FieldLabel, Input, ModalDialog, SelectField, ToggleField } from '../../components/controls';
import { PromoCard } from '../../components/promo/PromoCard';
import { useToast } from '../../components/toast';
import { useLocale } from '../../i18n';
import { normalizeLanguage, useSetupStore } from '../../store/setupStore';
import { LoadingPanel, usePageInit } from '../pageParts';
import { Block, PageColumn } from '../wizard/pageBlocks';

function SettingCard({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <div className="glass-card rounded-2xl p-5">
      <h2 className="mb-3 flex items-center gap-2 text-[11px] font-semibold tracking-wider text-ink-muted uppercase">
        <span aria-hidden="true" className="text-veldrastan-orange">
          {icon}
        </span>
        {title}
      </h2>
      {children}
    </div>
  );
}

export function SettingsPage() {
  const { t, languageOptions } = useLocale();
  const navigate = useNavigate();
  const { showToast } = useToast();
  const initialized = usePageInit();
  const settings = useSetupStore((s) => s.settings);
  const busy = useSetupStore((s) => s.busy);
  const running = useSetupStore((s) => s.running);
  const lastWizardRoute = useSetupStore((s) => s.lastWizardRoute);
  const [removeDialogOpen, setRemoveDialogOpen] = useState(false);

  if (!initialized || !settings) return <LoadingPanel />;
  const patch = useSetupStore.getState().patchSettings;

  const save = async () => {
    const store = useSetupStore.getState();
    if (!(await store.persistSettings())) return;
    await useSetupStore.getState().refreshPlan('install', false);
    showToast({ kind: 'success', title: t('settings_saved_title'), message: t('settings_saved_message') });
  };

  const remove = () => {
    setRemoveDialogOpen(false);
    void useSetupStore.getState().execute('uninstall', false);
    navigate('/install');
  };

  const themeOptions = [
    { value: 'auto', label: t('theme_auto') },
    { value: 'light', label: t('theme_light') },
    { value: 'dark', label: t('theme_dark') },
  ];

  return (
    <PageColumn width={880} testId="settings-page">
      <Block className="glass-panel flex flex-col gap-5 p-6">
        <div>
          <h1 className="text-3xl">{t('settings_title')}</h1>
          <p className="mt-1.5 text-ink-muted">{t('settings_desc')}</p>
        </div>
        <div className="grid gap-4 md:grid-cols-2">
          <SettingCard icon={<Palette className="size-4" />} title={t('settings_theme')}>
            <SelectField
              aria-label={t('settings_theme')}
              value={settings.theme}
              options={themeOptions}
              onValueChange={(theme) => patch({ theme })}
            />
          </SettingCard>
          <SettingCard icon={<Languages className="size-4" />} title={t('settings_language')}>
            <SelectField
              aria-label={t('settings_language')}
              value={normalizeLanguage(settings.language)}
              options={languageOptions}
              onValueChange={(language) => patch({ language })}
            />
          </SettingCard>
          <SettingCard icon={<Coffee className="size-4" />} title={t('settings_java_path')}>
            <FieldLabel htmlFor="settings-java">{t('settings_java_path')}</FieldLabel>
            <Input
              id="settings-java"
              value={settings.javaPath}
              spellCheck={false}
              onChange={(e) => patch({ javaPath: e.target.value })}
            />
            <FieldLabel htmlFor="settings-7z" className="mt-3">
              {t('settings_7z_path')}
            </FieldLabel>
            <Input
              id="settings-7z"
              value={settings.sevenZipPath}
              spellCheck={false}
              onChange={(e) => patch({ sevenZipPath: e.target.value })}
            />
          </SettingCard>
          <SettingCard icon={<ShieldCheck className="size-4" />} title={t('settings_verify_tls')}>
            <ToggleField
              checked={settings.verifyTls}
              onChange={(verifyTls) => patch({ verifyTls })}
              label={t('settings_verify_tls')}
              description={t('settings_verify_tls_desc')}
            />
          </SettingCard>
        </div>
        <div className="flex flex-wrap justify-end gap-3">
          <Button variant="secondary" onClick={() => navigate(lastWizardRoute || '/welcome')}>
            {t('settings_back_to_setup')}
          </Button>
          <Button disabled={busy} onClick={() => void save()}>
            {t('common_save')}
          </Button>
        </div>
      </Block>

      <Block>
        <PromoCard placement="settings" />
      </Block>

      <Block className="glass-panel border border-error/40 p-6" aria-label={t('settings_maintenance')}>
        <h2 className="text-lg">{t('settings_maintenance')}</h2>
        <p className="mt-1 text-sm text-ink-muted">{t('settings_maintenance_desc')}</p>
        <Button className="mt-4" variant="danger" disabled={running || busy} onClick={() => setRemoveDialogOpen(true)}>
          <Trash2 aria-hidden="true" className="size-4" />
          {t('settings_remove')}
        </Button>
      </Block>

      <ModalDialog
        open={removeDialogOpen}
        tone="danger"
        title={t('settings_remove_confirm_title')}
        description={t('settings_remove_confirm_desc')}
        confirmLabel={t('settings_remove')}
        cancelLabel={t('common_cancel')}
        onConfirm={remove}
        onCancel={() => setRemoveDialogOpen(false)}
      />
    </PageColumn>
  );
}
