// The dialog that asks which launcher the player uses, from the detected ones
// or the manual choice for an unsupported launcher.
import { useEffect, useState } from 'react';
import { listLaunchersCached } from '../../backend/api';
import type { LauncherInstance, LauncherKind } from '../../backend/types';
import { FieldLabel, ModalDialog, SelectField, type SelectOption } from '../../components/controls';
import { useToast } from '../../components/toast';
import { useLocale, type Translate } from '../../i18n';
import { detectedLauncherLabel, LAUNCHER_LABELS } from '../../lib/launcherLabels';
import { classifiedToast } from './classifiedToast';

export const MANUAL_CHOICE: LauncherKind = 'other';

export function launcherOptions(list: readonly LauncherInstance[], t: Translate): SelectOption[] {
  const options = list.map((launcher): SelectOption => ({ value: launcher.id, ...detectedLauncherLabel(t, launcher) }));
  const manual = LAUNCHER_LABELS[MANUAL_CHOICE];
  options.push({ value: MANUAL_CHOICE, label: t(manual.key), icon: manual.icon });
  return options;
}

/** Keeps the manual choice or a listed id; a stale id falls back to the first launcher. */
export function initialLauncherSelection(current: string, list: readonly LauncherInstance[]): string {
  if (current === MANUAL_CHOICE || list.some((launcher) => launcher.id === current)) return current;
  return list[0]?.id ?? MANUAL_CHOICE;
}

export interface LauncherChooserProps {
  open: boolean;
  currentLauncher: string;
  onCancel: () => void;
  onSelect: (launcher: LauncherInstance | null) => void;
}

export function LauncherChooser({ open, currentLauncher, onCancel, onSelect }: LauncherChooserProps) {
  const { t } = useLocale();
  const { showToast } = useToast();
  const [loaded, setLoaded] = useState(false);
  const [launcherList, setLauncherList] = useState<LauncherInstance[]>([]);
  const [selectedId, setSelectedId] = useState(currentLauncher ?? '');

  useEffect(() => {
    if (!open) return;
    let current = true;
    listLaunchersCached().then(
      (list) => {
        if (!current) return;
        setLauncherList(list);
        setSelectedId((selected) => initialLauncherSelection(selected, list));
        setLoaded(true);
      },
      (reason) => {
        if (!current) return;
        showToast(classifiedToast(reason, t, 'launcher_toast_failed_title'));
        setLoaded(true);
      },
    );
    return () => {
      current = false;
    };
    // Asks again only when the dialog opens again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const confirm = () => onSelect(launcherList.find((launcher) => launcher.id === selectedId) ?? null);

  return (
    <ModalDialog
      open={open}
      title={t('launcher_select_title')}
      description={t('launcher_select_desc')}
      confirmLabel={t('common_continue')}
      cancelLabel={t('common_cancel')}
      onConfirm={confirm}
      onCancel={onCancel}
    >
      {loaded ? (
        <div>
          <FieldLabel id="launcher-chooser-label">{t('launcher_modal_label')}</FieldLabel>
          <SelectField
            aria-labelledby="launcher-chooser-label"
            value={selectedId}
            onValueChange={setSelectedId}
            options={launcherOptions(launcherList, t)}
          />
        </div>
      ) : (
        <p className="text-sm text-ink-muted">{t('common_loading')}</p>
      )}
    </ModalDialog>
  );
}
