// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { isPrivateCiphertext, splitTitle, stripTitleSeparator } from './postText';

describe('the stored title separator', () => {
  it.each([
    ['Title\n\nBody\n\nmore', 'Body\n\nmore'],
    ['no separator', 'no separator'],
    ['\n\n[PRIVATE:v1:abc]', '[PRIVATE:v1:abc]'],
  ])('strips %j to %j', (text, body) => {
    expect(stripTitleSeparator(text)).toBe(body);
  });

  it.each([
    ['[PRIVATE:v1:abc]', true],
    ['\n\n[PRIVATE:v1:abc]', true],
    ['plain text', false],
    ['[ENCRYPTED:v1:abc]', false],
    [null, false],
    [undefined, false],
  ])('%j is a space-key envelope: %s', (text, expected) => {
    expect(isPrivateCiphertext(text)).toBe(expected);
  });

  it('splits a decrypted text into title and body', () => {
    expect(splitTitle('Hi\n\nthere')).toEqual({ title: 'Hi', body: 'there' });
    expect(splitTitle('just a body')).toEqual({ title: '', body: 'just a body' });
  });
});
