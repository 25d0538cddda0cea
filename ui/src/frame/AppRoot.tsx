// The root of the interface: theme, window-wide behaviours, the automatic
// run, and the routed page inside the frame with its page transition.
import { useEffect } from 'react';
import { AnimatePresence, MotionConfig, motion } from 'motion/react';
import { Navigate, Route, Routes, useLocation, useNavigate, type Location } from 'react-router';
import { warmLauncherList } from '../backend/api';
import { pageSweep, pageTransition } from '../motion/presets';
import { useSetupStore } from '../store/setupStore';
import { useAutomaticToasts } from '../components/toast';
import { ErrorCodesPage } from '../pages/ErrorCodesPage';
import { WelcomePage } from '../pages/wizard/WelcomePage';
import { PathPage } from '../pages/wizard/PathPage';
import { OptionsPage } from '../pages/wizard/OptionsPage';
import { ReviewPage } from '../pages/wizard/ReviewPage';
import { SettingsPage } from '../pages/settings/SettingsPage';
import { AboutPage } from '../pages/settings/AboutPage';
import { DonePage } from '../pages/DonePage';
import { InstallPage } from '../pages/InstallPage';
import { AppShell } from './AppShell';
import { useTheme } from './theme';

/** Ctrl+Alt and the key in the Z position, whatever the layout prints there. */
export function isErrorCodesShortcut(event: Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'code'>): boolean {
  return event.ctrlKey && event.altKey && event.code === 'KeyZ';
}

const SWEEP_BAND =
  'linear-gradient(100deg, transparent 32%, rgba(255, 214, 170, .06) 46%, rgba(255, 77, 61, .1) 50%, rgba(255, 214, 170, .06) 54%, transparent 68%)';

function useWindowBehaviours() {
  const navigate = useNavigate();
  useEffect(() => {
    const noMenu = (event: Event) => event.preventDefault();
    const onKey = (event: KeyboardEvent) => {
      if (!isErrorCodesShortcut(event)) return;
      event.preventDefault();
      navigate('/error-codes');
    };
    document.addEventListener('contextmenu', noMenu);
    window.addEventListener('keydown', onKey);
    warmLauncherList();
    return () => {
      document.removeEventListener('contextmenu', noMenu);
      window.removeEventListener('keydown', onKey);
    };
  }, [navigate]);
}

/** Starts the run the command line asked for, once, as soon as the store is ready. */
function useAutomaticRun() {
  const navigate = useNavigate();
  const initialized = useSetupStore((s) => s.initialized);
  const autoRunAction = useSetupStore((s) => s.autoRunAction);
  useEffect(() => {
    if (!initialized || !autoRunAction) return;
    const store = useSetupStore.getState();
    store.consumeAutoRunAction();
    void store.execute(autoRunAction, false);
    navigate('/install');
  }, [initialized, autoRunAction, navigate]);
}

/**
 * The page for a location given by the caller: the page that leaves during a
 * transition keeps rendering its own route instead of mounting the next one.
 */
export function AppRoutes({ location }: { location: Location }) {
  return (
    <Routes location={location}>
      <Route path="/" element={<Navigate to="/welcome" replace />} />
      <Route path="/welcome" element={<WelcomePage />} />
      <Route path="/path" element={<PathPage />} />
      <Route path="/options" element={<OptionsPage />} />
      <Route path="/review" element={<ReviewPage />} />
      <Route path="/install" element={<InstallPage />} />
      <Route path="/done" element={<DonePage />} />
      <Route path="/settings" element={<SettingsPage />} />
      <Route path="/about" element={<AboutPage />} />
      <Route path="/error-codes" element={<ErrorCodesPage />} />
      <Route path="*" element={<Navigate to="/welcome" replace />} />
    </Routes>
  );
}

export function AppRoot() {
  const location = useLocation();
  useTheme();
  useWindowBehaviours();
  useAutomaticRun();
  useAutomaticToasts();

  return (
    <MotionConfig reducedMotion="user">
      <AppShell>
        <AnimatePresence mode="wait" initial={false}>
          <motion.div
            key={location.pathname}
            className="relative"
            variants={pageTransition}
            initial="initial"
            animate="enter"
            exit="exit"
          >
            <motion.div
              aria-hidden="true"
              className="pointer-events-none absolute inset-y-0 z-20"
              style={{ left: -40, right: -40, background: SWEEP_BAND }}
              variants={pageSweep}
            />
            <AppRoutes location={location} />
          </motion.div>
        </AnimatePresence>
      </AppShell>
    </MotionConfig>
  );
}
