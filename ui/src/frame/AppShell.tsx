// The frame around every page: background, title bar or plain header, the
// wizard stepper on wizard routes, then the page.
import { useEffect, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { ArrowLeft, CircleHelp, Settings, Sparkles } from 'lucide-react';
import { isWindowsPlatform } from '../lib/platform';
import { joinClasses } from '../lib/joinClasses';
import { isUndecorated } from '../shell';
import { useSetupStore } from '../store/setupStore';
import { BackgroundArt } from './BackgroundArt';
import { TitleBar, type TitleBarAction, type TitleBarLink } from './TitleBar';
import { WizardStepper } from './WizardStepper';
import { WIZARD_STEPS, backgroundIntensityFor, isWizardPath, stepIndexForPath } from './routes';
import { useLocale } from '../i18n';

export interface AppShellProps {
  children: ReactNode;
  showStepper?: boolean;
}

/** The frame draws the title bar on Windows and whenever the window has no system frame. */
export function drawsTitleBar(): boolean {
  return isWindowsPlatform() || isUndecorated();
}

export function AppShell({ children, showStepper = true }: AppShellProps) {
  const { t } = useLocale();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const lastWizardRoute = useSetupStore((s) => s.lastWizardRoute);
  const setLastWizardRoute = useSetupStore((s) => s.setLastWizardRoute);
  const overall = useSetupStore((s) => s.progress?.overallProgress);
  const wizard = isWizardPath(pathname);
  const activeIndex = stepIndexForPath(pathname);

  useEffect(() => {
    if (wizard) setLastWizardRoute(pathname);
  }, [wizard, pathname, setLastWizardRoute]);

  const stepper = wizard && showStepper;
  const back = () => navigate(lastWizardRoute || '/welcome');
  const links: TitleBarLink[] = [
    { key: 'setup', label: t('nav_setup'), icon: <Sparkles />, active: wizard, onClick: back },
    {
      key: 'settings',
      label: t('nav_settings'),
      icon: <Settings />,
      active: pathname.startsWith('/settings'),
      onClick: () => navigate('/settings'),
    },
    {
      key: 'about',
      label: t('nav_about'),
      icon: <CircleHelp />,
      active: pathname.startsWith('/about'),
      onClick: () => navigate('/about'),
    },
  ];
  const returnAction: TitleBarAction | undefined = wizard
    ? undefined
    : { label: t('nav_continue'), icon: <ArrowLeft />, onClick: back };

  return (
    <div className="app-shell relative min-h-screen overflow-x-clip">
      <BackgroundArt intensity={backgroundIntensityFor(pathname, overall)} />
      <div className="grain-overlay" aria-hidden="true" />
      <div className="relative z-10 mx-auto w-full max-w-[1080px] px-4 py-6 sm:px-6 sm:py-8 lg:px-8 lg:py-10">
        {drawsTitleBar() ? (
          // The stepper rides in the bar that sticks to the top: the page scrolls under both, never the stepper under the bar.
          <TitleBar title={t('welcome_title')} links={links} returnAction={returnAction}>
            {stepper ? <WizardStepper steps={WIZARD_STEPS} activeIndex={activeIndex} className="px-3 pb-3" /> : null}
          </TitleBar>
        ) : (
          <>
            <PlainHeader links={links} returnAction={returnAction} />
            {stepper ? <WizardStepper steps={WIZARD_STEPS} activeIndex={activeIndex} className="mb-6" /> : null}
          </>
        )}
        <main>{children}</main>
      </div>
    </div>
  );
}

function PlainHeader({ links, returnAction }: { links: TitleBarLink[]; returnAction?: TitleBarAction }) {
  const button = 'flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-xs font-medium transition-colors';
  return (
    <header className="glass-panel mb-5 px-3 py-2" data-testid="plain-header">
      <nav className="flex flex-wrap items-center gap-2">
        {links.map((link) => (
          <button
            key={link.key}
            type="button"
            onClick={link.onClick}
            className={joinClasses(button, 'text-ink-muted hover:bg-surface-4 hover:text-ink-primary')}
          >
            <span className="flex [&>svg]:h-3.5 [&>svg]:w-3.5">{link.icon}</span>
            {link.label}
          </button>
        ))}
        {returnAction ? (
          <button
            type="button"
            onClick={returnAction.onClick}
            className={joinClasses(button, 'text-veldrastan-gold hover:bg-warning-bg')}
          >
            <span className="flex [&>svg]:h-3.5 [&>svg]:w-3.5">{returnAction.icon}</span>
            {returnAction.label}
          </button>
        ) : null}
      </nav>
    </header>
  );
}
