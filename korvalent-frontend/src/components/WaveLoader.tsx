// A busy indicator of three waves and three drops, optionally covering the window.
import type { CSSProperties, ReactNode } from 'react';

import '../styles/tokens.css';
import './waveLoader.css';

export interface WaveLoaderProps {
  size?: 'small' | 'medium' | 'large';
  text?: string;
  fullScreen?: boolean;
  /** The waves' colour. */
  color?: string;
}

export function WaveLoader({ size = 'medium', text, fullScreen = false, color }: WaveLoaderProps): ReactNode {
  const style: CSSProperties | undefined = color ? { color } : undefined;
  return (
    <div
      role="status"
      aria-busy="true"
      aria-label={text ?? 'Loading'}
      className={`korvalent-wave-loader korvalent-wave-${size}${fullScreen ? ' korvalent-wave-fullscreen' : ''}`}
      style={fullScreen ? { position: 'fixed', inset: 0, ...style } : style}
    >
      <span className="korvalent-waves" aria-hidden="true">
        <span className="wave" />
        <span className="wave" />
        <span className="wave" />
        <span className="drop" />
        <span className="drop" />
        <span className="drop" />
      </span>
      {text && <span className="korvalent-wave-text">{text}</span>}
    </div>
  );
}
