// Step 1: the greeting, the way into the wizard and, for an official-launcher
// folder holding both snapshots, the one-press switch between vanilla and the pack.
import { useEffect, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { ArrowRight, RefreshCw } from 'lucide-react';
import { getModeState, switchMode } from '../../backend/api';
import type { ModeState } from '../../backend/types';
import { Button } from '../../components/controls';
import { PromoCard } from '../../components/promo/PromoCard';
import { useToast } from '../../components/toast';
import { useLocale } from '../../i18n';
import { sanitizeMessage } from '../../lib/messages';
import { useSetupStore } from '../../store/setupStore';
import { usePageInit } from '../pageParts';
import { Block, PageColumn } from './pageBlocks';
import { classifiedToast } from './classifiedToast';
import { WelcomeEmblem } from './WelcomeEmblem';

export function WelcomePage() {
  const { t } = useLocale();
  const navigate = useNavigate();
  const { showToast } = useToast();
  const initialized = usePageInit();
  const folder = useSetupStore((s) => (s.settings?.minecraftDir ?? '').trim());
  const launcherKind = useSetupStore((s) => s.settings?.launcherKind);
  const confirmed = useSetupStore((s) => s.settings?.launcherSelectionConfirmed === true);
  const [modeState, setModeState] = useState<ModeState | null>(null);
  const [switching, setSwitching] = useState(false);

  useEffect(() => {
    if (!initialized || !folder) {
      setModeState(null);
      return;
    }
    let current = true;
    getModeState(folder).then(
      (state) => current && setModeState(state),
      () => current && setModeState(null),
    );
    return () => {
      current = false;
    };
  }, [initialized, folder]);

  const showModeButton =
    launcherKind === 'official' && confirmed && !!modeState?.hasVanillaSnapshot && !!modeState.hasZiduravadurerSnapshot;

  const toggleMode = async () => {
    setSwitching(true);
    try {
      const before = await getModeState(folder);
      const target = before.isVanillaMode ? 'ziduravadurer' : 'vanilla';
      const result = await switchMode(folder, target);
      setModeState(await getModeState(folder));
      await useSetupStore.getState().refreshPlan('install', false);
      showToast({
        kind: 'success',
        title: t('mode_switch_success_title'),
        message: t(target === 'vanilla' ? 'mode_switch_success_vanilla' : 'mode_switch_success_ziduravadurer'),
        details: sanitizeMessage(result.message),
      });
    } catch (reason) {
      showToast(classifiedToast(reason, t, 'mode_switch_failed_title', 'mode_switch_failed_message'));
    } finally {
      setSwitching(false);
    }
  };

  const bullets = ['welcome_bullet_1', 'welcome_bullet_2', 'welcome_bullet_3'] as const;

  return (
    <PageColumn width={1040} testId="welcome-page">
      <Block className="glass-panel relative overflow-hidden p-8 xl:pr-[360px]">
        <WelcomeEmblem />
        <h1 id="welcome-heading" className="text-4xl">
          {t('welcome_title')}
        </h1>
        <div
          aria-hidden="true"
          className="mt-3 h-1 w-16 rounded-full bg-gradient-to-r from-veldrastan-red to-veldrastan-orange"
        />
        <p className="mt-5 text-lg font-semibold text-ink-primary">{t('welcome_subtitle')}</p>
        <p className="mt-2 max-w-xl text-ink">{t('welcome_desc')}</p>
        <ul aria-labelledby="welcome-heading" className="mt-5 flex flex-col gap-2.5">
          {bullets.map((key) => (
            <li key={key} className="flex items-center gap-3 text-sm text-ink">
              <span
                aria-hidden="true"
                className="size-2 shrink-0 rotate-45 rounded-[2px] bg-success shadow-[0_0_8px_var(--success)]"
              />
              {t(key)}
            </li>
          ))}
        </ul>
        <div className="mt-7 flex flex-wrap items-center gap-3">
          <Button onClick={() => navigate('/path')}>
            {t('welcome_start')} <ArrowRight aria-hidden="true" className="size-4" />
          </Button>
          {showModeButton && (
            <Button variant="secondary" disabled={switching} onClick={() => void toggleMode()}>
              <RefreshCw aria-hidden="true" className="size-4" />
              {t(modeState?.isVanillaMode ? 'welcome_back_to_ziduravadurer' : 'welcome_back_to_vanilla')}
            </Button>
          )}
        </div>
        <div className="mt-5 flex gap-4 text-sm">
          <Link className="text-veldrastan-gold underline-offset-4 hover:underline" to="/settings">
            {t('nav_settings')}
          </Link>
          <Link className="text-veldrastan-gold underline-offset-4 hover:underline" to="/about">
            {t('nav_about')}
          </Link>
        </div>
      </Block>
      <Block>
        <PromoCard placement="welcome" />
      </Block>
    </PageColumn>
  );
}
