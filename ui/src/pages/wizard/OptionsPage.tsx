// Step 3: release channel (beta links through a dialog), NeoForge, memory and
// the advanced overrides. Everything stays in the store until Settings saves it.
import { useEffect, useId, useState } from 'react';
import { useNavigate } from 'react-router';
import { motion, useReducedMotion } from 'motion/react';
import { ArrowRight } from 'lucide-react';
import {
  Button,
  Collapsible,
  FieldHelp,
  FieldLabel,
  Input,
  ModalDialog,
  Notice,
  ToggleField,
} from '../../components/controls';
import { useToast } from '../../components/toast';
import { DEFAULT_RELEASE_ARCHIVE_URL, DEFAULT_RELEASE_VERSION_URL } from '../../config/deployment';
import { useLocale } from '../../i18n';
import { isLegacyReleaseUrl, isValidHttpsUrl } from '../../lib/releaseLinks';
import { INSTANT, SPRING_SNAPPY } from '../../motion/presets';
import { computeRamPolicy, useSetupStore } from '../../store/setupStore';
import { LoadingPanel, usePageInit } from '../pageParts';
import { Block, PageColumn, PageFooter } from './pageBlocks';
import { useDelayedReplan } from './useReplan';

const RELEASE_DEFAULTS = { modpackUrl: DEFAULT_RELEASE_ARCHIVE_URL, remoteVersionUrl: DEFAULT_RELEASE_VERSION_URL };

function needsReleaseDefaults(modpackUrl: string, remoteVersionUrl: string): boolean {
  return (
    !modpackUrl.trim() ||
    !remoteVersionUrl.trim() ||
    isLegacyReleaseUrl(modpackUrl) ||
    isLegacyReleaseUrl(remoteVersionUrl)
  );
}

function ChannelSwitch({ beta, onRelease, onBeta }: { beta: boolean; onRelease: () => void; onBeta: () => void }) {
  const { t } = useLocale();
  const reduced = useReducedMotion();
  const labelId = useId();
  const option = (checked: boolean, label: string, onSelect: () => void) => (
    <button
      type="button"
      role="radio"
      aria-checked={checked}
      tabIndex={checked ? 0 : -1}
      onClick={onSelect}
      onKeyDown={(event) => {
        if (['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(event.key)) {
          event.preventDefault();
          (beta ? onRelease : onBeta)();
        }
      }}
      className={`relative z-10 flex-1 rounded-lg px-4 py-2 text-sm font-semibold ${checked ? 'text-brand-ink' : 'text-ink hover:text-ink-primary'}`}
    >
      {checked && (
        <motion.span
          layoutId="channel-highlight"
          transition={reduced ? INSTANT : SPRING_SNAPPY}
          aria-hidden="true"
          className="absolute inset-0 -z-10 rounded-lg bg-gradient-to-r from-veldrastan-red to-veldrastan-orange shadow-glow-orange"
        />
      )}
      {label}
    </button>
  );
  return (
    <div>
      <FieldLabel id={labelId}>{t('options_release_channel')}</FieldLabel>
      <div
        role="radiogroup"
        aria-labelledby={labelId}
        className="flex gap-1 rounded-xl border border-line-strong bg-surface-2 p-1"
      >
        {option(!beta, t('options_release_value'), onRelease)}
        {option(beta, t('options_beta_value'), onBeta)}
      </div>
    </div>
  );
}

export function OptionsPage() {
  const { t } = useLocale();
  const navigate = useNavigate();
  const { showToast } = useToast();
  const initialized = usePageInit();
  const settings = useSetupStore((s) => s.settings);
  const systemProfile = useSetupStore((s) => s.systemProfile);
  const [betaDialogOpen, setBetaDialogOpen] = useState(false);
  const [betaArchiveInput, setBetaArchiveInput] = useState('');
  const [betaVersionInput, setBetaVersionInput] = useState('');
  const [betaSubmitted, setBetaSubmitted] = useState(false);
  useDelayedReplan();

  const channel = settings?.archiveChannel;
  const modpackUrl = settings?.modpackUrl ?? '';
  const remoteVersionUrl = settings?.remoteVersionUrl ?? '';
  useEffect(() => {
    if (settings && channel === 'release' && needsReleaseDefaults(modpackUrl, remoteVersionUrl)) {
      useSetupStore.getState().patchSettings(RELEASE_DEFAULTS);
    }
  }, [settings, channel, modpackUrl, remoteVersionUrl]);

  if (!initialized || !settings) return <LoadingPanel />;

  const patch = useSetupStore.getState().patchSettings;
  const beta = channel === 'beta';
  const archiveInputValid = isValidHttpsUrl(betaArchiveInput);
  const versionInputValid = isValidHttpsUrl(betaVersionInput);
  const betaLinksValid = !beta || (isValidHttpsUrl(modpackUrl) && isValidHttpsUrl(remoteVersionUrl));
  const ramBytes = systemProfile?.ramBytes ?? settings.systemRamBytes;
  const ramPolicy = ramBytes == null ? null : computeRamPolicy(ramBytes);
  const memoryGib = (settings.minecraftMemoryMib ?? 0) / 1024;
  const maxGib = ramPolicy ? ramPolicy.maximumMib / 1024 : 64;
  const memoryValid = memoryGib >= 4 && memoryGib <= maxGib;
  const ramCompatible = ramPolicy?.compatibility !== 'incompatible';
  const canContinue = betaLinksValid && ramCompatible && memoryValid;
  const sliderMax = Math.max(4, maxGib);

  const openBetaDialog = () => {
    setBetaArchiveInput(beta ? modpackUrl.trim() : '');
    setBetaVersionInput(beta ? remoteVersionUrl.trim() : '');
    setBetaSubmitted(false);
    setBetaDialogOpen(true);
  };

  const saveBeta = () => {
    setBetaSubmitted(true);
    if (!archiveInputValid || !versionInputValid) {
      showToast({
        kind: 'error',
        title: t('options_beta_links_check_title'),
        message: t('options_beta_links_check_message'),
        details: t('options_beta_links_check_details'),
      });
      return;
    }
    patch({ archiveChannel: 'beta', modpackUrl: betaArchiveInput.trim(), remoteVersionUrl: betaVersionInput.trim() });
    setBetaDialogOpen(false);
    showToast({
      kind: 'success',
      title: t('options_beta_links_saved_title'),
      message: t('options_beta_links_saved_message'),
    });
  };

  let ramNotice: { kind: 'error' | 'info'; message: string } | null = null;
  if (ramPolicy?.compatibility === 'incompatible')
    ramNotice = { kind: 'error', message: t('options_ram_incompatible') };
  else if (ramPolicy?.compatibility === 'warning') ramNotice = { kind: 'info', message: t('options_ram_warning') };
  else if (!memoryValid) ramNotice = { kind: 'error', message: t('options_ram_invalid', { max: maxGib }) };

  return (
    <PageColumn width={880} testId="options-page">
      <Block>
        <h1 className="text-3xl">{t('options_title')}</h1>
        <p className="mt-1.5 text-ink-muted">{t('options_desc')}</p>
      </Block>

      <Block className="glass-panel flex flex-col gap-5 p-6">
        <div className="grid gap-4 md:grid-cols-2">
          <ChannelSwitch
            beta={beta}
            onRelease={() => patch({ archiveChannel: 'release', ...RELEASE_DEFAULTS })}
            onBeta={openBetaDialog}
          />
          <ToggleField
            checked={settings.installForge}
            onChange={(installForge) => patch({ installForge })}
            label={t('options_install_forge')}
            description={t('options_install_forge_desc')}
          />
        </div>

        {beta && (
          <div className="flex flex-col gap-3" data-testid="beta-block">
            <Notice kind="info" message={t('options_beta_notice')} />
            <div>
              <Button variant="secondary" size="sm" onClick={openBetaDialog}>
                {t('options_beta_edit')}
              </Button>
            </div>
            {!betaLinksValid && <Notice kind="error" message={t('options_beta_required')} />}
          </div>
        )}

        <div className="rounded-xl border border-line bg-surface-2/60 p-4" data-testid="memory-box">
          <FieldLabel htmlFor="memory-slider">{t('options_ram_title')}</FieldLabel>
          <p className="text-sm text-ink">
            {ramPolicy ? t('options_ram_detected', { ram: ramPolicy.physicalGib }) : t('options_ram_unknown')}
          </p>
          <FieldHelp>{t('options_ram_help')}</FieldHelp>
          {ramPolicy?.recommendedMib != null && (
            <Button
              className="mt-3"
              variant="secondary"
              size="sm"
              onClick={() =>
                patch({
                  minecraftMemoryMib: ramPolicy.recommendedMib ?? settings.minecraftMemoryMib,
                  minecraftMemoryCustomized: false,
                })
              }
            >
              {t('options_ram_recommended')}
            </Button>
          )}
          <div className="mt-3 flex items-center gap-3">
            <p className="text-sm font-semibold text-ink-primary" data-testid="memory-allocation">
              {t('options_ram_allocation', { ram: memoryGib })}
            </p>
            {ramPolicy?.compatibility === 'compatible' && (
              <span className="rounded-full bg-success-bg px-2.5 py-0.5 text-xs font-semibold text-success">
                {t('options_ram_compatible')}
              </span>
            )}
          </div>
          <input
            id="memory-slider"
            type="range"
            min={4}
            max={sliderMax}
            step={1}
            value={Math.min(sliderMax, Math.max(4, memoryGib))}
            onChange={(event) =>
              patch({ minecraftMemoryMib: Number(event.target.value) * 1024, minecraftMemoryCustomized: true })
            }
            className="mt-3 w-full accent-[var(--veldrastan-orange)]"
          />
          <div className="flex justify-between text-xs text-ink-muted" aria-hidden="true">
            <span>4 GiB</span>
            <span>{sliderMax} GiB</span>
          </div>
          {ramNotice && <Notice className="mt-3" kind={ramNotice.kind} message={ramNotice.message} />}
        </div>

        <Collapsible title={t('options_advanced')}>
          <div className="flex flex-col gap-4">
            <div>
              <FieldLabel htmlFor="modpack-override">{t('options_modpack_override')}</FieldLabel>
              <Input
                id="modpack-override"
                value={modpackUrl}
                spellCheck={false}
                onChange={(e) => patch({ modpackUrl: e.target.value })}
              />
              <FieldHelp>{t('options_modpack_override_help')}</FieldHelp>
            </div>
            <div>
              <FieldLabel htmlFor="local-archive-override">{t('options_local_archive_override')}</FieldLabel>
              <Input
                id="local-archive-override"
                value={settings.localArchivePath}
                spellCheck={false}
                onChange={(e) => patch({ localArchivePath: e.target.value })}
              />
              <FieldHelp>{t('options_local_archive_override_help')}</FieldHelp>
            </div>
            <ToggleField
              checked={settings.prefer7z}
              onChange={(prefer7z) => patch({ prefer7z })}
              label={t('options_prefer_7z')}
              description={t('options_prefer_7z_help')}
            />
          </div>
        </Collapsible>
      </Block>

      <PageFooter>
        <Button variant="secondary" onClick={() => navigate('/path')}>
          {t('common_back')}
        </Button>
        <Button disabled={!canContinue} onClick={() => navigate('/review')}>
          {t('common_next')} <ArrowRight aria-hidden="true" className="size-4" />
        </Button>
      </PageFooter>

      <ModalDialog
        open={betaDialogOpen}
        title={t('options_beta_modal_title')}
        description={t('options_beta_modal_desc')}
        confirmLabel={t('common_save')}
        cancelLabel={t('common_cancel')}
        onConfirm={saveBeta}
        onCancel={() => setBetaDialogOpen(false)}
      >
        <div className="flex flex-col gap-4">
          <div>
            <FieldLabel htmlFor="beta-archive">{t('options_beta_archive_url')}</FieldLabel>
            <Input
              id="beta-archive"
              value={betaArchiveInput}
              placeholder={t('options_beta_archive_url')}
              spellCheck={false}
              aria-invalid={betaSubmitted && !archiveInputValid}
              onChange={(e) => setBetaArchiveInput(e.target.value)}
            />
            <FieldHelp>{t('options_beta_archive_help')}</FieldHelp>
            {betaSubmitted && !archiveInputValid && (
              <p className="mt-1 text-xs text-error">{t('options_beta_archive_invalid')}</p>
            )}
          </div>
          <div>
            <FieldLabel htmlFor="beta-version">{t('options_beta_version_url')}</FieldLabel>
            <Input
              id="beta-version"
              value={betaVersionInput}
              placeholder={t('options_beta_version_url')}
              spellCheck={false}
              aria-invalid={betaSubmitted && !versionInputValid}
              onChange={(e) => setBetaVersionInput(e.target.value)}
            />
            <FieldHelp>{t('options_beta_version_help')}</FieldHelp>
            {betaSubmitted && !versionInputValid && (
              <p className="mt-1 text-xs text-error">{t('options_beta_version_invalid')}</p>
            )}
          </div>
        </div>
      </ModalDialog>
    </PageColumn>
  );
}
