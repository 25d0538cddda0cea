// Step 2: which launcher the player uses, or a game folder by hand; the
// validation of that choice and what the run will do there.
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { motion, useReducedMotion } from 'motion/react';
import { AlertCircle, ArrowRight, FolderOpen, FolderSearch } from 'lucide-react';
import { ensureServerEntry, openFolder, selectFolder } from '../../backend/api';
import type { LauncherInstance } from '../../backend/types';
import { Button, Collapsible, FieldLabel, Input, Notice } from '../../components/controls';
import { useToast } from '../../components/toast';
import { useLocale } from '../../i18n';
import { pageSweep } from '../../motion/presets';
import { resolveIntent } from '../../progress/model';
import { sanitizeVersionLabel } from '../../lib/versionLabel';
import { launcherNameKey } from '../../lib/launcherLabels';
import { intentLabelKey } from '../../lib/wizardLabels';
import { useSetupStore } from '../../store/setupStore';
import { LoadingPanel, usePageInit } from '../pageParts';
import { classifiedToast } from './classifiedToast';
import { LauncherChooser } from './LauncherChooser';
import { Block, PageColumn, PageFooter } from './pageBlocks';
import { useDelayedReplan, type Replanned } from './useReplan';

export function PathPage() {
  const { t } = useLocale();
  const navigate = useNavigate();
  const { showToast } = useToast();
  const initialized = usePageInit();
  const settings = useSetupStore((s) => s.settings);
  const scan = useSetupStore((s) => s.scan);
  const validation = useSetupStore((s) => s.validation);
  const plan = useSetupStore((s) => s.plan);
  const reduced = useReducedMotion();
  // Decided once, when the page first shows the loaded settings.
  const [chooserOpen, setChooserOpen] = useState<boolean | null>(null);
  const lastEnsuredFolder = useRef<string | null>(null);
  const [replanned, setReplanned] = useState<Replanned | null>(null);
  useDelayedReplan(setReplanned);

  const launcherKind = settings?.launcherKind;
  const minecraftDir = settings?.minecraftDir ?? '';
  // The entry is asked for only once this page's validation of the current folder text is in.
  const validatedHere =
    replanned !== null && replanned.validation === validation && replanned.settings.minecraftDir === minecraftDir;
  const validationOk = validation?.ok === true;

  useEffect(() => {
    if (initialized && settings && chooserOpen === null) setChooserOpen(!settings.launcherSelectionConfirmed);
  }, [initialized, settings, chooserOpen]);

  if (!initialized || !settings) return <LoadingPanel />;

  const patch = useSetupStore.getState().patchSettings;
  const setFolder = (folder: string) =>
    patch({ minecraftDir: folder, launcherKind: 'other', launcherDataRoot: '', launcherSelectionConfirmed: true });

  const choose = (launcher: LauncherInstance | null) => {
    if (launcher) {
      patch({
        launcherKind: launcher.id as typeof settings.launcherKind,
        launcherSelectionConfirmed: true,
        launcherDataRoot: launcher.dataRoot,
        minecraftDir: launcher.minecraftDir,
      });
    } else {
      patch({ launcherKind: 'other', launcherSelectionConfirmed: true, launcherDataRoot: '' });
    }
    setChooserOpen(false);
  };

  const browse = async () => {
    try {
      const chosen = await selectFolder(settings.minecraftDir || undefined);
      if (chosen) setFolder(chosen);
    } catch {
      // a picker that cannot open changes nothing
    }
  };

  // The server entry goes only into a folder the player confirmed: the one in
  // the field when they move on, validated as it stands. Choosing the manual
  // option alone confirms nothing (the field still holds the old folder).
  const ensureConfirmedFolder = () => {
    const folder = minecraftDir.trim();
    if (launcherKind !== 'other' || !validationOk || !validatedHere || !folder) return;
    if (folder === lastEnsuredFolder.current) return;
    lastEnsuredFolder.current = folder;
    ensureServerEntry(folder).catch((reason) => {
      lastEnsuredFolder.current = null;
      showToast(classifiedToast(reason, t, 'server_sync_failed_title', 'server_sync_failed_message'));
    });
  };
  const next = () => {
    ensureConfirmedFolder();
    navigate('/options');
  };

  const validationKey = `${validation ? String(validation.ok) : 'idle'}:${validation?.errors.length ?? 0}`;
  const intentLabel = t(intentLabelKey(resolveIntent(plan)));
  const intent = resolveIntent(plan);
  const version = sanitizeVersionLabel(plan?.localVersion) || t('common_unknown');
  const canContinue = validationOk && settings.launcherSelectionConfirmed;

  return (
    <PageColumn width={880} testId="path-page">
      <Block>
        <h1 className="text-3xl">{t('path_title')}</h1>
        <p className="mt-1.5 text-ink-muted">{t('path_desc')}</p>
      </Block>

      <Block className="glass-panel relative flex flex-col gap-5 overflow-hidden p-6">
        {!reduced && (
          <motion.div
            key={validationKey}
            aria-hidden="true"
            data-testid="validation-band"
            className="pointer-events-none absolute inset-x-0 top-0 h-24 bg-gradient-to-b from-transparent via-veldrastan-orange/20 to-transparent"
            initial={{ y: '-100%', opacity: 0 }}
            animate={{ y: '600%', opacity: [0, 0.9, 0] }}
            transition={(pageSweep.enter as { transition: object }).transition}
          />
        )}
        <div className="flex flex-wrap items-center justify-between gap-4">
          <div className="min-w-0">
            <p className="text-[11px] font-semibold tracking-wider text-ink-muted uppercase">
              {t('path_launcher_label')}
            </p>
            <p className="mt-1 text-lg font-semibold text-ink-primary" data-testid="launcher-name">
              {t(launcherNameKey(launcherKind))}
            </p>
            {launcherKind !== 'other' && minecraftDir && (
              <p className="mt-1 break-all text-sm text-ink-muted">
                {t('path_automatic_target', { path: minecraftDir })}
              </p>
            )}
          </div>
          <Button variant="secondary" onClick={() => setChooserOpen(true)}>
            {t('path_change_launcher')}
          </Button>
        </div>

        <Collapsible title={t('path_manual_advanced')} defaultOpen={launcherKind === 'other'}>
          <FieldLabel htmlFor="path-folder">{t('path_field')}</FieldLabel>
          <Input
            id="path-folder"
            value={minecraftDir}
            placeholder={scan?.defaultMinecraftDir || '.minecraft'}
            spellCheck={false}
            onChange={(event) => setFolder(event.target.value)}
          />
          <div className="mt-3 flex flex-wrap gap-2">
            <Button variant="secondary" size="sm" onClick={() => void browse()}>
              <FolderSearch aria-hidden="true" className="size-3.5" />
              {t('path_browse')}
            </Button>
            <Button variant="secondary" size="sm" onClick={() => void openFolder(minecraftDir).catch(() => undefined)}>
              <FolderOpen aria-hidden="true" className="size-3.5" />
              {t('common_open_folder')}
            </Button>
          </div>
        </Collapsible>

        <div className="flex flex-col gap-3" aria-live="polite">
          {validationOk ? (
            <Notice kind="success" message={t('path_valid')} />
          ) : validation && validation.errors.length > 0 ? (
            <div
              role="alert"
              className="rounded-xl border border-error/40 bg-error-bg px-4 py-3"
              data-testid="validation-errors"
            >
              <p className="text-sm font-semibold text-error">{t('path_errors_title')}</p>
              <ul className="mt-2 flex flex-col gap-1.5">
                {validation.errors.map((error, index) => (
                  <li key={index} className="flex items-start gap-2 text-sm text-ink">
                    <AlertCircle aria-hidden="true" className="mt-0.5 size-4 shrink-0 text-error" />
                    {error}
                  </li>
                ))}
              </ul>
            </div>
          ) : null}
          {validation && validation.warnings.length > 0 && (
            <Notice kind="info" message={validation.warnings.join(' ')} />
          )}
          {validationOk && plan && (
            <div className="flex flex-wrap items-center gap-3">
              <span
                className="rounded-full bg-brand-highlight px-3 py-1 text-xs font-semibold text-veldrastan-gold uppercase"
                data-testid="intent-pill"
              >
                {intentLabel}
              </span>
              <Notice
                className="flex-1"
                kind="info"
                message={
                  intent === 'install'
                    ? t('path_no_existing')
                    : t('path_detected_action', { version, action: intentLabel })
                }
              />
            </div>
          )}
        </div>
      </Block>

      <PageFooter>
        <Button variant="secondary" onClick={() => navigate('/welcome')}>
          {t('common_back')}
        </Button>
        <Button disabled={!canContinue} onClick={next}>
          {t('common_next')} <ArrowRight aria-hidden="true" className="size-4" />
        </Button>
      </PageFooter>

      <LauncherChooser
        open={chooserOpen === true}
        currentLauncher={launcherKind ?? ''}
        onCancel={() => navigate('/welcome')}
        onSelect={choose}
      />
    </PageColumn>
  );
}
