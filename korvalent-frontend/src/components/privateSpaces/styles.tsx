// The private-space views' look, over the shared palette and type
// (styles/tokens.css).
import { useInsertionEffect, type ReactNode } from 'react';

import '../../styles/tokens.css';

const CSS = `
.kv-ps{--kv-muted:var(--kv-text-secondary);
color:var(--kv-text);font-family:var(--kv-font);line-height:1.6;font-size:var(--kv-text-md)}
.kv-ps *{box-sizing:border-box}
.kv-ps-head{display:flex;justify-content:space-between;align-items:center}
.kv-ps-card{background:var(--kv-panel);border:1px solid var(--kv-border);border-radius:8px;padding:16px}
.kv-ps-card.kv-ps-invite{padding:8px;margin-bottom:6px}
.kv-ps-grow{flex:1}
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
.kv-ps .kv-actions.kv-ps-actions-start{justify-content:flex-start}
.kv-ps .kv-row{display:flex;align-items:center;gap:8px;padding:4px 6px;border-radius:4px}
.kv-ps .kv-row.kv-active,.kv-ps .kv-row:hover{background:var(--kv-field)}
.kv-ps .kv-list{list-style:none;margin:0;padding:0}
.kv-ps-backdrop{background:rgba(0,0,0,.6);display:flex;align-items:center;justify-content:center}
.kv-ps-dialog{width:min(480px,92vw)}
`;

const SHEET_ID = 'kv-private-space-styles';

/**
 * Puts the sheet into the document's head once, where it stays: the views
 * mount and unmount independently (a page's join box, the sidebar's list),
 * and none of them may take the others' look away with it.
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
