// The dialog that asks which launcher the player uses, from the detected ones
// or the manual choice for an unsupported launcher.
import { useEffect, useState, type ReactNode } from 'react';
import { Box, Boxes, Gamepad2, Layers, Rocket } from 'lucide-react';
import { listLaunchersCached } from '../../backend/api';
import type { LauncherInstance } from '../../backend/types';
import { FieldLabel, ModalDialog, SelectField, type SelectOption } from '../../components/controls';
import { useToast } from '../../components/toast';
import { useLocale, type Translate } from '../../i18n';
import { sanitizeMessage } from '../../lib/messages';
import { classifiedToast } from './classifiedToast';

export const MANUAL_CHOICE = 'other';

const KNOWN: Record<
  string,
  { key: 'launcher_name_prism' | 'launcher_name_multimc' | 'launcher_name_modrinth'; icon: ReactNode }
> = {
  prism: { key: 'launcher_name_prism', icon: <Boxes className="size-4" /> },
  multimc: { key: 'launcher_name_multimc', icon: <Layers className="size-4" /> },
  modrinth: { key: 'launcher_name_modrinth', icon: <Box className="size-4" /> },
};

export function launcherOptions(list: readonly LauncherInstance[], t: Translate): SelectOption[] {
  const options = list.map((launcher): SelectOption => {
    const known = KNOWN[launcher.id];
    if (known) return { value: launcher.id, label: t(known.key), icon: known.icon };
    const label = launcher.id === 'official' ? t('launcher_name_official') : sanitizeMessage(launcher.name);
    return { value: launcher.id, label, icon: <Rocket className="size-4" /> };
  });
  options.push({ value: MANUAL_CHOICE, label: t('launcher_name_other'), icon: <Gamepad2 className="size-4" /> });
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
