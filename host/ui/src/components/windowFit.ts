// Sizing the window to what it shows when the user has no saved size: the
// app grid on the main view, the forms' size everywhere else.
import { hostInvoke as invoke } from '@korvalent/webframe-bridge';

import { log } from '../lib/log';

export const GRID_PADDING = 32;
export const GRID_GAP = 20;

/** The window's configured size, the one every form is laid out for. */
export const FORM_WINDOW_SIZE = { width: 900, height: 640 } as const;

export interface GridFit {
  cols: number;
  rows: number;
  width: number;
  height: number;
}

export function gridFit(tiles: number, tileWidth: number, tileHeight: number, barHeight: number): GridFit {
  const cols = Math.ceil(Math.sqrt(tiles));
  const rows = Math.ceil(tiles / cols);
  return {
    cols,
    rows,
    width: Math.ceil(2 * GRID_PADDING + cols * tileWidth + (cols - 1) * GRID_GAP),
    height: Math.ceil(barHeight + 2 * GRID_PADDING + rows * tileHeight + (rows - 1) * GRID_GAP),
  };
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

type Skipped = 'fit-to-grid sizing skipped:' | 'fit-to-form sizing skipped:';

/** Null when the host could not say. */
async function sizeIsSaved(skipped: Skipped): Promise<boolean | null> {
  try {
    return (await invoke('has_saved_window_size')) === true;
  } catch (error) {
    log('warn', skipped, error);
    return null;
  }
}

async function fitTo(width: number, height: number, skipped: Skipped): Promise<void> {
  try {
    await invoke('fit_window_to', { width, height });
  } catch (error) {
    log('warn', skipped, error);
  }
}

/**
 * One fit attempt; `active` turns false when the main view is left.
 * `resizing` is told just before the host is asked for the grid's size.
 */
export async function fitWindowToGrid(active: () => boolean, resizing: () => void = () => {}): Promise<void> {
  const skipped = 'fit-to-grid sizing skipped:';
  const saved = await sizeIsSaved(skipped);
  if (saved !== false || !active()) return;
  await delay(200);
  if (!active()) return;
  const tiles = document.querySelectorAll('.app-tile');
  if (tiles.length === 0) return;
  const tile = tiles[0].getBoundingClientRect();
  const bar = document.querySelector('.status-bar');
  const barHeight = bar ? bar.getBoundingClientRect().height : 0;
  const { width, height } = gridFit(tiles.length, tile.width, tile.height, barHeight);
  resizing();
  await fitTo(width, height, skipped);
}

/**
 * Gives a window that was fitted to the grid the forms' size back: a form
 * in the grid's small window has its title cut off and its field or its
 * error below the fold. A size the user has saved since is left alone.
 */
export async function fitWindowToForm(): Promise<void> {
  const skipped = 'fit-to-form sizing skipped:';
  if ((await sizeIsSaved(skipped)) !== false) return;
  await fitTo(FORM_WINDOW_SIZE.width, FORM_WINDOW_SIZE.height, skipped);
}
