import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import i18next from 'i18next';
import { App } from './App';
import { ToastProvider } from './components/toast';
import { setupI18n } from './i18n';
import { startDecorClock } from './motion/decorClock';
import { watchIdleMotion } from './motion/idleMotion';
import { applyChosenTheme } from './frame/theme';
import { loadStartPreferences, useSetupStore } from './store/setupStore';
import { exposeOnTestShell } from './testHook';
import './styles/index.css';

exposeOnTestShell(window);
setupI18n();
watchIdleMotion(window);
startDecorClock(window);

// The most the first paint waits for the saved language and theme; a slower
// answer paints in the browser's language and switches when it comes.
const FIRST_PAINT_WAIT_MS = 4000;

function render() {
  const start = useSetupStore.getState().startPreferences;
  if (start) {
    applyChosenTheme(start.theme);
    void i18next.changeLanguage(start.language);
  }
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <ToastProvider>
        <BrowserRouter>
          <App />
        </BrowserRouter>
      </ToastProvider>
    </StrictMode>,
  );
}

// The first paint is in the player's language and theme: it waits for the
// settings, which init's first calls bring (init takes their answers).
void Promise.race([loadStartPreferences(), new Promise((resolve) => setTimeout(resolve, FIRST_PAINT_WAIT_MS))]).then(
  render,
);
