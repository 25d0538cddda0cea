// Translation keys of the names the wizard pages show for a run's intent.
export type IntentLabelKey = 'intent_install' | 'intent_upgrade' | 'intent_reinstall';

export function intentLabelKey(intent: string | null | undefined): IntentLabelKey {
  if (intent === 'upgrade') return 'intent_upgrade';
  if (intent === 'reinstall') return 'intent_reinstall';
  return 'intent_install';
}
