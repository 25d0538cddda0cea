// The reference of every support code with its meaning and fixes. It needs
// nothing from the back end, so it works before the store has loaded.
import { ArrowLeft, BookCheck } from 'lucide-react';
import { motion } from 'motion/react';
import { useNavigate } from 'react-router';
import { Button } from '../components/controls';
import { useLocale } from '../i18n';
import { ERROR_CODES } from '../lib/errorCodes';
import { riseIn, staggerGroup } from '../motion/presets';

export function ErrorCodesPage() {
  const { t } = useLocale();
  const navigate = useNavigate();
  return (
    <motion.div
      variants={staggerGroup}
      initial="initial"
      animate="enter"
      className="mx-auto flex w-full max-w-[880px] flex-col gap-4"
      data-testid="error-codes-page"
    >
      <motion.section variants={riseIn} className="glass-panel flex items-start gap-4 p-6">
        <span
          aria-hidden="true"
          className="inline-flex size-11 shrink-0 items-center justify-center rounded-xl bg-brand-highlight text-veldrastan-orange"
        >
          <BookCheck className="size-6" />
        </span>
        <div>
          <h1 className="text-3xl">{t('error_codes_title')}</h1>
          <p className="mt-1.5 text-sm text-ink-muted">{t('error_codes_desc')}</p>
        </div>
      </motion.section>

      <motion.ul variants={riseIn} className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        {ERROR_CODES.map((entry) => (
          <li
            key={entry.code}
            className="glass-card rounded-2xl p-5"
            data-testid="error-code-card"
            data-code={entry.code}
          >
            <span className="inline-block rounded-full bg-surface-4 px-2.5 py-1 font-mono text-xs font-bold text-veldrastan-gold">
              {entry.code}
            </span>
            <p className="mt-3 text-[11px] font-semibold tracking-wider text-ink-muted uppercase">
              {t('error_codes_meaning')}
            </p>
            <h2 className="mt-1 text-base">{t(entry.summaryKey)}</h2>
            <p className="mt-3 text-[11px] font-semibold tracking-wider text-ink-muted uppercase">
              {t('error_codes_fixes')}
            </p>
            <ul className="mt-1 list-disc space-y-1 pl-4 text-sm text-ink">
              {entry.fixKeys.map((key) => (
                <li key={key}>{t(key)}</li>
              ))}
            </ul>
          </li>
        ))}
      </motion.ul>

      <motion.div variants={riseIn}>
        <Button variant="secondary" onClick={() => navigate('/welcome')}>
          <ArrowLeft aria-hidden="true" className="size-4" />
          {t('error_codes_back')}
        </Button>
      </motion.div>
    </motion.div>
  );
}
