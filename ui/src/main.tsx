import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { App } from './App';
import { ToastProvider } from './components/toast';
import { setupI18n } from './i18n';
import { startDecorClock } from './motion/decorClock';
import { watchIdleMotion } from './motion/idleMotion';
import { exposeOnTestShell } from './testHook';
import './styles/index.css';

exposeOnTestShell(window);
setupI18n();
watchIdleMotion(window);
startDecorClock(window);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToastProvider>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </ToastProvider>
  </StrictMode>,
);
