// The whole feed as its shell starts it, for tests against the real stand-in:
// the runtime's client root (core, connection, node identity) around the
// application, embedded and configured with the node's address.
import { cleanup, render, type RenderResult } from '@testing-library/react';
import { ClientRoot } from 'korvalent-frontend/client';
import { cookieCall, initWasmForNode, PlatformSocket, setEmbedded, startQn, type QnOptions, type RunningNode } from 'korvalent-frontend/testing';

import { App } from '../App';
import { feedProfile } from '../profile';
import { embedInShell } from './nodeMode';

export interface ShellNode {
  qn: RunningNode;
  /** The node identity's public key. */
  me: string;
  /** The ids of the fixture's items, by their "ref". */
  ids: Record<string, string>;
  stop(): Promise<void>;
}

/** A stand-in seeded with `fixture`, and the page embedded in a shell that names it. */
export async function startShellNode(fixture: object, options: Omit<QnOptions, 'fixture'> = {}): Promise<ShellNode> {
  await initWasmForNode();
  // The page's event socket reaches the node as a browser's does.
  const pageSocket = globalThis.WebSocket;
  globalThis.WebSocket = PlatformSocket;
  const qn = await startQn({ ...options, fixture });
  const info = await cookieCall<{ public_key: string; address: string }>(qn, 'get_identity_info', {});
  embedInShell(qn.endpoint, qn.authHeader, info.address);
  const ids = Object.fromEntries([...qn.output().matchAll(/^qn: fixture (\S+) (\S+)$/gm)].map((m) => [m[1]!, m[2]!]));
  return {
    qn,
    me: info.public_key,
    ids,
    stop: async () => {
      cleanup();
      setEmbedded(false);
      globalThis.WebSocket = pageSocket;
      await qn.stop();
    },
  };
}

/** The feed at `path`, started as its shell starts it. */
export function renderWholeFeed(path: string): RenderResult {
  // The page has no layout here: scrolling has nothing to move.
  Element.prototype.scrollTo ??= () => {};
  Element.prototype.scrollIntoView ??= () => {};
  window.history.replaceState({}, '', path);
  return render(
    <ClientRoot profile={feedProfile} fallback={<p role="status">Starting the feed</p>}>
      <App />
    </ClientRoot>,
  );
}

/** The page's text as a reader meets it: without its style sheets and scripts. */
export function pageText(root: Node = document.body): string {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => (node.parentElement?.closest('style, script') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  const parts: string[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) parts.push(node.textContent ?? '');
  return parts.join(' ').replace(/\s+/g, ' ').trim();
}

export interface PageState {
  text: string;
  /** Something on the page says it is loading (a status, a busy list). */
  busy: boolean;
}

/**
 * Every state the page has shown from now on, one entry per change of the
 * page: what a user could have seen between two paints included.
 */
export function recordStates(root: Element = document.body): { states: PageState[]; stop(): void } {
  const read = (): PageState => ({ text: pageText(root), busy: root.querySelector('[role="status"], [aria-busy="true"]') !== null });
  const states = [read()];
  const observer = new MutationObserver(() => {
    const state = read();
    const last = states[states.length - 1]!;
    if (state.text !== last.text || state.busy !== last.busy) states.push(state);
  });
  observer.observe(root, { subtree: true, childList: true, characterData: true, attributes: true });
  return { states, stop: () => observer.disconnect() };
}
