import { Route, Routes } from 'react-router';
import { ErrorCodesPage } from './pages/ErrorCodesPage';
import { StartPage } from './pages/StartPage';

export function App() {
  return (
    <Routes>
      <Route
        path="/error-codes"
        element={
          <main className="app-shell min-h-screen px-6 py-10">
            <ErrorCodesPage />
          </main>
        }
      />
      <Route path="*" element={<StartPage />} />
    </Routes>
  );
}
