// The wizard's routes, the stepper entries and the background's brightness by route.
import type { TranslationKey } from '../i18n';

export const WIZARD_ROUTES = ['/welcome', '/path', '/options', '/review', '/install', '/done'] as const;

export interface WizardStep {
  route: (typeof WIZARD_ROUTES)[number];
  label: string;
  /** The text the stepper shows. */
  labelKey: TranslationKey;
}

export const WIZARD_STEPS: WizardStep[] = [
  { route: '/welcome', label: 'Welcome', labelKey: 'wizard_step_welcome' },
  { route: '/path', label: 'Folder', labelKey: 'wizard_step_path' },
  { route: '/options', label: 'Options', labelKey: 'wizard_step_options' },
  { route: '/review', label: 'Review', labelKey: 'wizard_step_review' },
  { route: '/install', label: 'Install', labelKey: 'wizard_step_install' },
  { route: '/done', label: 'Done', labelKey: 'wizard_step_done' },
];

/** A prefix test, so /welcome/anything counts too. */
export function isWizardPath(path: string): boolean {
  return WIZARD_ROUTES.some((route) => path.startsWith(route));
}

export function stepIndexForPath(path: string): number {
  const index = WIZARD_STEPS.findIndex((step) => path.startsWith(step.route));
  return index < 0 ? 0 : index;
}

export const BACKGROUND_INTENSITY: ReadonlyArray<readonly [string, number]> = [
  ['/welcome', 0.9],
  ['/done', 0.8],
  ['/settings', 0.35],
  ['/about', 0.35],
];

/** The install page brightens the background as the run advances. */
export function backgroundIntensityFor(path: string, overallProgress?: number | null): number {
  if (path.startsWith('/install')) {
    const value = typeof overallProgress === 'number' && Number.isFinite(overallProgress) ? overallProgress : 0;
    return 0.45 + (0.55 * Math.min(100, Math.max(0, value))) / 100;
  }
  const entry = BACKGROUND_INTENSITY.find(([route]) => path.startsWith(route));
  return entry ? entry[1] : 0.55;
}

export interface EmberMote {
  left: string;
  size: number;
  duration: number;
  delay: number;
  drift: string;
}

export const EMBER_MOTES: EmberMote[] = [
  { left: '8%', size: 3, duration: 16, delay: 0, drift: '18px' },
  { left: '21%', size: 2, duration: 22, delay: 4, drift: '-12px' },
  { left: '34%', size: 4, duration: 19, delay: 9, drift: '26px' },
  { left: '47%', size: 2, duration: 25, delay: 2, drift: '-20px' },
  { left: '60%', size: 3, duration: 17, delay: 12, drift: '14px' },
  { left: '72%', size: 2, duration: 23, delay: 6, drift: '-16px' },
  { left: '84%', size: 4, duration: 20, delay: 14, drift: '22px' },
  { left: '93%', size: 2, duration: 26, delay: 10, drift: '-10px' },
];
