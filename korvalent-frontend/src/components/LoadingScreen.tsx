// The forum's and feed's start-up screen, shown while the core loads.
import type { ReactNode } from 'react';

import '../styles/tokens.css';
import './loadingScreen.css';

export interface LoadingScreenProps {
  title: string;
  message: string;
  hint: string;
}

export function LoadingScreen({ title, message, hint }: LoadingScreenProps): ReactNode {
  return (
    <div className="korvalent-loading-screen" role="status" aria-live="polite">
      <div className="korvalent-loading-rings" aria-hidden="true">
        <span className="korvalent-loading-ring" />
        <span className="korvalent-loading-ring" />
        <span className="korvalent-loading-ring" />
      </div>
      <h1>{title}</h1>
      <p>{message}</p>
      <p className="korvalent-loading-hint">{hint}</p>
    </div>
  );
}
