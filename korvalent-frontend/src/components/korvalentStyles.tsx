// The look the common views share with the desktop UI: panels, buttons and
// states over the shared palette and type scale (styles/tokens.css). A client mounts <KorvalentStyles /> once; every class
// is prefixed "kv-" so nothing leaks into a client's own styles.
import type { ReactNode } from 'react';

import '../styles/tokens.css';

// The layout pieces at the end (.kv-row to .kv-gallery-bar) stand in for
// inline styles; being last, they win over the components' own rules as
// the inline styles did.
export const KORVALENT_STYLES = `
.kv-root, .kv-panel, .kv-modal, .kv-toast-region, .kv-banner, .kv-status-bar {
  color: var(--kv-text); font-family: var(--kv-font);
  line-height: 1.6; box-sizing: border-box;
}
.kv-panel { background: var(--kv-panel); border: 1px solid var(--kv-border); border-radius: 8px; padding: 16px; }
:where(.kv-panel > :last-child) { margin-bottom: 0; }
/* One type scale for every client's pages, the desktop UI's: zero specificity,
   so a component's own heading rule still wins. */
:where(.kv-root, .kv-panel, .kv-modal) :where(h1) { font-size: var(--kv-text-h1); line-height: 1.25; margin: 0 0 8px; overflow-wrap: anywhere; }
:where(.kv-root, .kv-panel, .kv-modal) :where(h2) { font-size: var(--kv-text-h2); line-height: 1.3; margin: 0 0 8px; overflow-wrap: anywhere; }
:where(.kv-root, .kv-panel, .kv-modal) :where(h3) { font-size: var(--kv-text-h3); line-height: 1.4; margin: 0 0 6px; overflow-wrap: anywhere; }
:where(.kv-root, .kv-panel, .kv-modal) :focus-visible { outline: 2px solid var(--kv-accent-hover); outline-offset: 2px; }
.kv-muted, .kv-hint { color: var(--kv-text-secondary); }
.kv-hint { font-size: 12px; }
.kv-mono { font-family: var(--kv-font-mono); }
.kv-button { background: var(--kv-field); color: var(--kv-text); border: 1px solid var(--kv-border); border-radius: 6px; padding: 7px 14px; cursor: pointer; font: inherit; font-size: 14px; line-height: 20px; white-space: nowrap; }
:where(a.kv-button) { display: inline-block; text-decoration: none; }
.kv-button:hover:not(:disabled) { border-color: var(--kv-accent); }
.kv-button:disabled { opacity: 0.5; cursor: default; }
.kv-button-primary { background: var(--kv-accent); border-color: var(--kv-accent); color: #fff; }
.kv-button-primary:hover:not(:disabled) { background: var(--kv-accent-hover); }
.kv-button-danger { color: var(--kv-error); }
.kv-icon-button { background: none; border: none; color: var(--kv-text-secondary); cursor: pointer; padding: 4px; border-radius: 4px; }
.kv-icon-button:hover { color: var(--kv-text); background: var(--kv-field); }
.korvalent-address { display: inline-flex; align-items: center; gap: 4px; min-width: 0; }
.korvalent-address-copy, .kv-icon-button svg { display: inline-flex; vertical-align: middle; }
.korvalent-copy-button { display: inline-flex; align-items: center; gap: 6px; margin-left: 8px; padding: 2px 10px; vertical-align: middle; }
.kv-menu { position: absolute; z-index: 20; background: var(--kv-panel); border: 1px solid var(--kv-border); border-radius: 6px; padding: 4px 0; min-width: 180px; box-shadow: 0 8px 24px rgba(0,0,0,0.5); }
.kv-menu [role="menuitem"] { display: block; width: 100%; text-align: left; background: none; border: none; color: var(--kv-text); padding: 6px 12px; cursor: pointer; font: inherit; }
.kv-menu [role="menuitem"]:hover:not(:disabled), .kv-menu [role="menuitem"]:focus { background: var(--kv-field); outline: none; }
.kv-menu [role="menuitem"]:disabled { color: var(--kv-text-secondary); cursor: default; }
.kv-menu hr { border: none; border-top: 1px solid var(--kv-border); margin: 4px 0; }
.kv-tabs { display: flex; gap: 4px; border-bottom: 1px solid var(--kv-border); margin: 12px 0; }
.kv-tab { background: none; border: none; border-bottom: 2px solid transparent; color: var(--kv-text-secondary); padding: 6px 12px; cursor: pointer; font: inherit; }
.kv-tab[aria-selected="true"] { color: var(--kv-text); border-bottom-color: var(--kv-accent); }
.kv-count { background: var(--kv-field); border-radius: 9px; padding: 0 6px; margin-left: 6px; font-size: 12px; }
.kv-chip { border: 1px solid transparent; color: var(--kv-text); font: inherit; font-size: 12px; line-height: 18px; cursor: pointer; }
.kv-chip:hover:not(:disabled) { border-color: var(--kv-border); }
.kv-chip:disabled { cursor: default; }
.kv-count-own { border: 1px solid var(--kv-accent); background: color-mix(in srgb, var(--kv-accent) 22%, var(--kv-field)); }
.kv-empty { text-align: center; color: var(--kv-text-secondary); padding: 24px 8px; }
.kv-error-text { color: var(--kv-error); }
/* The page states every client shows: a loading line, an empty page, an error
   card, and the card a list item or link sits in. */
.kv-loading { display: flex; align-items: center; gap: 10px; margin: 0; color: var(--kv-text-secondary); }
.kv-loading .kv-spinner { flex: none; width: 18px; height: 18px; border-width: 2px; }
.kv-empty-state { padding: 40px 16px; font-size: 14px; border: 1px dashed var(--kv-border); border-radius: 10px; text-align: center; color: var(--kv-text-secondary); overflow-wrap: anywhere; }
.kv-empty-state > * { margin: 0 0 6px; }
.kv-empty-state > :last-child { margin-bottom: 0; }
.kv-empty-state > :first-child { color: var(--kv-text); font-size: 16px; font-weight: 600; }
.kv-error-card { border-color: color-mix(in srgb, var(--kv-error) 40%, var(--kv-border)); border-left: 3px solid var(--kv-error); overflow-wrap: anywhere; }
.kv-error-card > p { margin: 0 0 6px; }
.kv-error-card > :last-child { margin-bottom: 0; }
.kv-card { display: block; padding: 12px 14px; border: 1px solid var(--kv-border); border-radius: 8px; background: var(--kv-panel); color: var(--kv-text); text-decoration: none; overflow-wrap: anywhere; transition: border-color 120ms; }
a.kv-card:hover, a.kv-card:focus-visible { border-color: var(--kv-accent); }
.kv-actions { display: flex; flex-wrap: wrap; align-items: center; gap: 8px; margin-top: 12px; }
.kv-input { height: 36px; min-width: 0; padding: 0 12px; border: 1px solid var(--kv-border); border-radius: 6px; background: var(--kv-field); color: var(--kv-text); font: inherit; font-size: 14px; }
.kv-input::placeholder { color: var(--kv-text-secondary); }
.kv-input:focus { border-color: var(--kv-accent); outline: none; }
.korvalent-encrypted-badge, .korvalent-decrypted-badge { display: inline-flex; align-items: center; gap: 4px; white-space: nowrap; }
.korvalent-visually-hidden { position: absolute; width: 1px; height: 1px; margin: -1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
.kv-row { display: flex; align-items: center; gap: 12px; padding: 8px 0; border-bottom: 1px solid var(--kv-border); }
.kv-row > .kv-grow { flex: 1; min-width: 0; }
.kv-backdrop { position: fixed; inset: 0; background: rgba(0,0,0,0.6); display: flex; align-items: center; justify-content: center; z-index: 50; }
.kv-modal { background: var(--kv-panel); border: 1px solid var(--kv-border); border-radius: 10px; padding: 20px; max-width: 720px; width: calc(100% - 32px); max-height: calc(100% - 32px); overflow: auto; }
/* The strips fixed along the top take their own room (components/topStrips). */
#root { box-sizing: border-box; padding-top: var(--banner-offset, 0px); }
.kv-banner { position: fixed; top: 0; left: 0; right: 0; z-index: 40; display: flex; gap: 12px; align-items: center; padding: 8px 16px; background: #1e293b; border-bottom: 1px solid var(--kv-accent); }
.kv-banner-inline { position: static; }
.kv-badge { display: inline-flex; align-items: center; gap: 4px; font-size: 12px; color: #f472b6; }
.kv-status-bar { display: flex; align-items: center; gap: 16px; padding: 4px 12px; background: var(--kv-panel); border-top: 1px solid var(--kv-border); font-size: 12px; position: relative; }
.kv-ok { color: var(--kv-success); } .kv-warn { color: var(--kv-warning); } .kv-bad { color: var(--kv-error); }
.kv-dot { display: inline-block; width: 8px; height: 8px; border-radius: 50%; background: currentColor; margin-right: 6px; }
.kv-toast-region { position: fixed; right: 16px; bottom: 16px; display: flex; flex-direction: column; gap: 8px; z-index: 60; }
.kv-toast { display: flex; gap: 8px; align-items: flex-start; min-width: 260px; max-width: 380px; background: var(--kv-panel); border: 1px solid var(--kv-border); border-left: 4px solid var(--kv-accent); border-radius: 6px; padding: 8px 12px; transition: opacity 200ms, transform 200ms; }
.kv-toast-success { border-left-color: var(--kv-success); } .kv-toast-error { border-left-color: var(--kv-error); } .kv-toast-warning { border-left-color: var(--kv-warning); }
.kv-toast-exit { opacity: 0; transform: translateX(16px); }
.kv-gallery { display: flex; flex-wrap: wrap; gap: 8px; }
.kv-gallery button { padding: 0; border: 1px solid var(--kv-border); border-radius: 6px; background: var(--kv-field); cursor: pointer; overflow: hidden; }
.kv-gallery img { display: block; max-width: 100%; max-height: 320px; object-fit: cover; }
.kv-gallery-thumbs img { width: 96px; height: 96px; }
.kv-gallery-placeholder { display: flex; align-items: center; justify-content: center; width: 96px; height: 96px; color: var(--kv-text-secondary); }
.kv-gallery-more { width: 96px; height: 96px; color: var(--kv-text); font-size: 18px; }
.kv-hero { display: flex; overflow-x: auto; scroll-snap-type: x mandatory; }
.kv-hero > div { flex: 0 0 100%; scroll-snap-align: start; }
.kv-lightbox img { max-width: 90vw; max-height: 80vh; }
/* PowProgress: the one look of mining, wherever a client shows it. */
.korvalent-pow-progress { margin-top: 8px; padding: 14px 16px; border: 1px solid var(--kv-border); border-radius: 8px; background: var(--kv-bg); }
.korvalent-pow-progress h3 { margin: 0 0 10px; font-size: 14px; }
.korvalent-pow-figures { display: flex; flex-wrap: wrap; gap: 8px 28px; margin-bottom: 10px; }
.korvalent-pow-figures div { display: flex; flex-direction: column; }
.korvalent-pow-figures strong { font-size: 18px; font-variant-numeric: tabular-nums; }
.korvalent-pow-figures span { color: var(--kv-text-secondary); font-size: 12px; }
.korvalent-pow-bar { height: 6px; margin-bottom: 10px; border-radius: 3px; background: var(--kv-field); overflow: hidden; }
.korvalent-pow-bar > div { height: 100%; background: linear-gradient(90deg, var(--kv-accent), #8b5cf6); transition: width 200ms; }
.korvalent-pow-bar.indeterminate { background: linear-gradient(90deg, var(--kv-field), var(--kv-accent), var(--kv-field)); background-size: 200% 100%; animation: kv-sweep 1.2s linear infinite; }
@keyframes kv-sweep { to { background-position: -200% 0; } }
.korvalent-pow-progress p { margin: 0 0 6px; color: var(--kv-text-secondary); font-size: 13px; }
.korvalent-pow-progress .kv-button { margin-top: 4px; }
.korvalent-pow-progress .kv-button:hover { border-color: var(--kv-error); }
.kv-spinner { display: inline-block; width: 24px; height: 24px; border: 3px solid var(--kv-border); border-top-color: var(--kv-accent); border-radius: 50%; animation: kv-spin 0.8s linear infinite; }
@keyframes kv-spin { to { transform: rotate(360deg); } }
.kv-fullscreen { position: fixed; inset: 0; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 12px; background: var(--kv-bg); }
.kv-table { width: 100%; border-collapse: collapse; font-size: 13px; }
.kv-table th, .kv-table td { text-align: left; padding: 4px 8px; border-bottom: 1px solid var(--kv-border); }
.kv-figures { display: grid; grid-template-columns: max-content 1fr; gap: 4px 16px; }
.kv-row { display: flex; gap: 8px; }
.kv-dots { gap: 6px; }
.kv-grow { flex: 1; }
.kv-push { margin-left: auto; }
.kv-break { word-break: break-all; }
.kv-error-page { max-width: 520px; }
.kv-status-menu { right: 8px; bottom: 28px; }
.kv-debug-head { display: flex; align-items: center; gap: 12px; }
.kv-debug-head h2 { flex: 1; margin: 0; }
.kv-banner-stack { flex-direction: column; align-items: stretch; }
.kv-banner-row { display: flex; gap: 12px; align-items: center; }
.kv-menu-anchor { position: relative; display: inline-block; }
.kv-menu-right { right: 0; }
.kv-gallery-bar { display: flex; gap: 8px; align-items: center; margin-top: 8px; }
.kv-shortcuts-dialog { max-width: 440px; }
.kv-shortcuts-dialog h2 { margin-top: 0; }
.kv-dialog-end { display: flex; justify-content: flex-end; margin-top: 16px; }
`;

/** Mount once near the root of a client. */
export function KorvalentStyles(): ReactNode {
  return <style data-korvalent-styles="">{KORVALENT_STYLES}</style>;
}
