// The private-space views' look: the desktop UI's palette and type (dark
// panels, one blue accent, green, amber and red for outcomes), given as
// variables that a client's own sheet may override.
import { useInsertionEffect, type ReactNode } from 'react';

const CSS = `
.kv-ps{--kv-bg:var(--bg,#0f0f0f);--kv-panel:var(--panel,#1a1a1a);--kv-field:var(--field,#252525);--kv-text:var(--text,#e0e0e0);
--kv-muted:var(--text-secondary,#a0a0a0);--kv-accent:var(--accent,#3b82f6);--kv-accent-hover:var(--accent-hover,#60a5fa);
--kv-success:var(--success,#22c55e);--kv-warning:var(--warning,#eab308);--kv-error:var(--error,#ef4444);--kv-border:var(--border,#333333);
color:var(--kv-text);font-family:system-ui,-apple-system,'Segoe UI',Roboto,Ubuntu,Cantarell,'Noto Sans',sans-serif;line-height:1.6;font-size:14px}
.kv-ps *{box-sizing:border-box}
.kv-ps-card{background:var(--kv-panel);border:1px solid var(--kv-border);border-radius:8px;padding:16px}
.kv-ps h1{font-size:24px;margin:0 0 12px}.kv-ps h2{font-size:18px;margin:0 0 8px}.kv-ps h3{font-size:14px;margin:0 0 6px;color:var(--kv-muted);text-transform:uppercase;letter-spacing:.04em}
.kv-ps label{display:block;font-weight:600;margin:8px 0 4px}
.kv-ps input,.kv-ps textarea{width:100%;background:var(--kv-field);color:var(--kv-text);border:1px solid var(--kv-border);border-radius:6px;padding:8px 10px;font:inherit}
.kv-ps input:focus,.kv-ps textarea:focus{outline:2px solid var(--kv-accent);outline-offset:-1px}
.kv-ps .kv-mono{font-family:ui-monospace,'DejaVu Sans Mono',monospace;font-size:13px}
.kv-ps button{font:inherit;border-radius:6px;padding:6px 14px;border:1px solid var(--kv-border);background:var(--kv-field);color:var(--kv-text);cursor:pointer}
.kv-ps button.kv-primary{background:var(--kv-accent);border-color:var(--kv-accent);color:#fff}
.kv-ps button.kv-primary:hover:not(:disabled){background:var(--kv-accent-hover)}
.kv-ps button:disabled{opacity:.5;cursor:default}
.kv-ps a{color:var(--kv-accent);text-decoration:none}.kv-ps a:hover{color:var(--kv-accent-hover)}
.kv-ps .kv-hint{color:var(--kv-muted);font-size:12px;margin:4px 0}
.kv-ps .kv-error{color:var(--kv-error)}.kv-ps .kv-success{color:var(--kv-success)}
.kv-ps .kv-notice{border-left:3px solid var(--kv-success);padding:8px 12px;background:var(--kv-field);border-radius:4px;margin:12px 0}
.kv-ps .kv-actions{display:flex;gap:8px;justify-content:flex-end;margin-top:12px}
.kv-ps .kv-row{display:flex;align-items:center;gap:8px;padding:4px 6px;border-radius:4px}
.kv-ps .kv-row.kv-active,.kv-ps .kv-row:hover{background:var(--kv-field)}
.kv-ps .kv-list{list-style:none;margin:0;padding:0}
.kv-ps-backdrop{background:rgba(0,0,0,.6);display:flex;align-items:center;justify-content:center}
.kv-ps-dialog{width:min(480px,92vw)}
`;

const SHEET_ID = 'kv-private-space-styles';

/**
 * Puts the sheet into the document's head once, however many views mount
 * it; it stays there, so a view that re-renders or unmounts takes nothing
 * from the others.
 */
export function PrivateSpaceStyles(): ReactNode {
  useInsertionEffect(() => {
    if (document.getElementById(SHEET_ID)) return;
    const sheet = document.createElement('style');
    sheet.id = SHEET_ID;
    sheet.textContent = CSS;
    document.head.appendChild(sheet);
  }, []);
  return null;
}
