// The application's version, the maker's credit and two credit links.
import { useEffect, useState } from 'react';
import { ExternalLink, Info, Link2, Tag } from 'lucide-react';
import { COMMUNITY_CHAT_URL, FORGE_FILES_URL } from '../../config/deployment';
import { PromoCard } from '../../components/promo/PromoCard';
import { useLocale } from '../../i18n';
import { appVersion } from '../../shell';
import { Block, PageColumn } from '../wizard/pageBlocks';

export const FALLBACK_VERSION = '1.1.0';

export function AboutPage() {
  const { t } = useLocale();
  const [version, setVersion] = useState(FALLBACK_VERSION);

  useEffect(() => {
    let current = true;
    appVersion().then(
      (value) => current && setVersion(String(value)),
      () => current && setVersion(FALLBACK_VERSION),
    );
    return () => {
      current = false;
    };
  }, []);

  const credits = [
    { href: FORGE_FILES_URL, label: t('about_credit_forge') },
    { href: COMMUNITY_CHAT_URL, label: t('about_credit_support') },
  ];

  return (
    <PageColumn width={880} testId="about-page">
      <Block className="glass-panel p-6">
        <div className="flex items-center gap-3">
          <span
            aria-hidden="true"
            className="inline-flex size-11 items-center justify-center rounded-xl bg-brand-highlight text-veldrastan-orange"
          >
            <Info className="size-6" />
          </span>
          <h1 className="text-3xl">{t('about_title')}</h1>
        </div>
        <p className="mt-4 text-lg font-semibold text-ink-primary">
          {t('welcome_title')}{' '}
          <span className="font-mono text-accent-ink" data-testid="about-version">
            v{version}
          </span>
        </p>
        <p className="mt-1 text-ink">{t('about_made_by')}</p>
        <p className="mt-1 text-sm text-ink-muted">{t('about_server_relation')}</p>
        <dl className="mt-4 rounded-xl border border-line bg-surface-2/60 p-4">
          <dt className="flex items-center gap-2 text-[11px] font-semibold tracking-wider text-ink-muted uppercase">
            <Tag aria-hidden="true" className="size-3.5" />
            {t('about_app_version')}
          </dt>
          <dd className="mt-1 font-mono text-sm text-ink-primary">
            {t('welcome_title')} v{version}
          </dd>
        </dl>
      </Block>

      <Block>
        <PromoCard placement="about" />
      </Block>

      <Block className="glass-panel p-6">
        <h2 className="text-lg">{t('about_credits')}</h2>
        <ul className="mt-3 flex flex-col gap-2">
          {credits.map((credit) => (
            <li key={credit.href}>
              <a
                href={credit.href}
                target="_blank"
                rel="noopener noreferrer"
                className="inline-flex items-center gap-2 rounded-lg px-2 py-1.5 text-sm font-semibold text-veldrastan-gold hover:bg-warning-bg"
              >
                <Link2 aria-hidden="true" className="size-4" />
                {credit.label}
                <ExternalLink aria-hidden="true" className="size-3.5" />
              </a>
            </li>
          ))}
        </ul>
      </Block>
    </PageColumn>
  );
}
