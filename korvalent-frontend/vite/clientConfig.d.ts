// Types of clientConfig.js (plain JavaScript, so that a client's
// vite.config.ts can load it through Node without a TypeScript step).
import type { Plugin, UserConfig } from 'vite';
import type { ViteUserConfigFnObject } from 'vitest/config';

/** Copies the WebAssembly core into the build's assets; the dev server answers for it. */
export function wasmCore(wasmDir?: string): Plugin;
/** What a client's page says of it: its title and description. */
export interface ClientPageText {
  title: string;
  description: string;
}
/** The loading state inside the page's root, shown until the client mounts. */
export const PAGE_LOADING: string;
/** The one page every client's build starts from (its index.html), with the client's texts. */
export function clientPage(text: ClientPageText): Plugin;
/** The dev server names the node to use (KORVALENT_NODE_ENDPOINT) in the page. */
export function servedNode(endpoint?: string): Plugin;
/** A test build's mining difficulty (KORVALENT_TEST_POW_DIFFICULTY); the installed build never has one. */
export function testPowDefine(value?: string): Record<string, string>;

export interface ClientViteOptions {
  /** The client's page texts; a build needs them, tests do without. */
  page?: ClientPageText;
  /** Merged over the shared settings (a client's own plugins, say). */
  extend?: UserConfig;
}

/** A client's whole Vite and Vitest configuration. */
export function clientViteConfig(options?: ClientViteOptions): ViteUserConfigFnObject;
