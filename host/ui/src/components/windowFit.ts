// Sizing the window to the app grid when the user has no saved size.
import { hostInvoke as invoke } from '@korvalent/webframe-bridge';

import { log } from '../lib/log';

export const GRID_PADDING = 32;
export const GRID_GAP = 20;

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

/** One fit attempt; `active` turns false when the ready stage is left. */
export async function fitWindowToGrid(active: () => boolean): Promise<void> {
  let saved: unknown;
  try {
    saved = await invoke('has_saved_window_size');
  } catch (error) {
    log('warn', 'fit-to-grid sizing skipped:', error);
    return;
  }
  if (saved === true || !active()) return;
  await delay(200);
  if (!active()) return;
  const tiles = document.querySelectorAll('.app-tile');
  if (tiles.length === 0) return;
  const tile = tiles[0].getBoundingClientRect();
  const bar = document.querySelector('.status-bar');
  const barHeight = bar ? bar.getBoundingClientRect().height : 0;
  const { width, height } = gridFit(tiles.length, tile.width, tile.height, barHeight);
  try {
    await invoke('fit_window_to', { width, height });
  } catch (error) {
    log('warn', 'fit-to-grid sizing skipped:', error);
  }
}
