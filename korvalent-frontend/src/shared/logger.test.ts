// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

import { createLogger, formatLogMessage } from './logger';

afterEach(() => vi.restoreAllMocks());

/** Makes this window look framed: its parent is another window. */
function embedIn(parent: { postMessage: (...args: unknown[]) => void }) {
  vi.spyOn(window, 'parent', 'get').mockReturnValue(parent as unknown as Window);
  vi.spyOn(window, 'top', 'get').mockReturnValue(parent as unknown as Window);
}

describe('formatLogMessage', () => {
  it('joins texts, JSON of objects, error message and stack', () => {
    const err = new Error('boom');
    const bare = new Error('bare');
    bare.stack = undefined;
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(formatLogMessage(['a', 1, null, undefined, { k: [1, 'v'] }, bare, cyclic, 5n])).toBe(
      'a 1 null undefined {"k":[1,"v"]} bare\n [object Object] 5',
    );
    expect(formatLogMessage([err])).toBe(`boom\n${err.stack}`);
  });
});

describe('createLogger', () => {
  it('writes to the console at each level with the client prefix, objects unchanged', () => {
    const spies = {
      debug: vi.spyOn(console, 'debug').mockImplementation(() => {}),
      info: vi.spyOn(console, 'info').mockImplementation(() => {}),
      warn: vi.spyOn(console, 'warn').mockImplementation(() => {}),
      error: vi.spyOn(console, 'error').mockImplementation(() => {}),
    };
    const post = vi.spyOn(window, 'postMessage');
    const logger = createLogger('wiki-client');
    const obj = { a: 1 };
    logger.debug('d', obj);
    logger.info('i');
    logger.warn('w');
    logger.error('e');
    logger.log('info', 'via log');
    expect(spies.debug).toHaveBeenCalledWith('[wiki-client]', 'd', obj);
    expect(spies.debug.mock.calls[0]![2]).toBe(obj);
    expect(spies.info.mock.calls).toEqual([['[wiki-client]', 'i'], ['[wiki-client]', 'via log']]);
    expect(spies.warn).toHaveBeenCalledWith('[wiki-client]', 'w');
    expect(spies.error).toHaveBeenCalledWith('[wiki-client]', 'e');
    // Top-level: nothing is posted.
    expect(post).not.toHaveBeenCalled();
  });

  it('posts each entry to the parent at the allowed origin when embedded', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const parent = { postMessage: vi.fn() };
    embedIn(parent);
    const err = new Error('kaput');
    createLogger('forum-client').error('failed:', err);
    expect(console.error).toHaveBeenCalledWith('[forum-client]', 'failed:', err);
    expect(parent.postMessage).toHaveBeenCalledWith(
      { type: 'KORVALENT_LOG', level: 'error', message: `failed: kaput\n${err.stack}`, client: 'forum-client' },
      window.location.origin,
    );
    createLogger('feed-client', { allowedParentOrigins: ['korvalent-app://localhost'] }).info('x');
    expect(parent.postMessage).toHaveBeenLastCalledWith(
      { type: 'KORVALENT_LOG', level: 'info', message: 'x', client: 'feed-client' },
      'korvalent-app://localhost',
    );
    expect(parent.postMessage.mock.calls.every((c) => c[1] !== '*')).toBe(true);
  });

  it('ignores a failing post', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    embedIn({
      postMessage: () => {
        throw new Error('detached');
      },
    });
    expect(() => createLogger('wiki-client').warn('still fine')).not.toThrow();
    expect(console.warn).toHaveBeenCalledWith('[wiki-client]', 'still fine');
  });
});
