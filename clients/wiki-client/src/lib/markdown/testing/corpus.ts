// Inputs for the renderer's hostile-input tests and its benchmark.

/** A small deterministic generator (mulberry32), so failures can be replayed. */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const HEX = 'ab'.repeat(32);

/** Markup that tries to leave an attribute, add one, or reach a script scheme. */
export const HOSTILE: readonly string[] = [
  '[x](![a](b))',
  '[x](![a](b" onerror="alert(1)))',
  '[![a](javascript:alert(1))](javascript:alert(2))',
  '![a](b" onerror="alert(1))',
  '![" onerror="alert(1)](x.png)',
  '![a\'b"c](d)',
  "![x](y' onerror='alert(1))",
  '[a](" onmouseover="alert(1))',
  '[x](java\tscript:alert(1))',
  '[x](java\nscript:alert(1))',
  '[x](java\rscript:alert(1))',
  '[x]( javascript:alert(1))',
  '[x](\u0001javascript:alert(1))',
  '[x](\u00a0javascript:alert(1))',
  '[x](JaVaScRiPt:alert(1))',
  '[x](javascript&colon;alert(1))',
  '[x](&#106;avascript:alert(1))',
  '[x](&#x6A;avascript:alert(1))',
  '[x](javascript%3Aalert(1))',
  '[x](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)',
  '![x](data:image/svg+xml,<svg onload=alert(1)>)',
  '[x](vbscript:msgbox(1))',
  '[x](file:///etc/passwd)',
  `![x](korv:${HEX}" onerror="alert(1))`,
  '[x](/w/[[Page]]) and [[Page|x" onclick="y]]',
  '![[[x](y) onmouseover=alert(1) ]]',
  '[a [b](c) d](e)',
  '[`]`](x)',
  '**[a](b**c)**',
  '*[a](*b) c*',
  '_[a](_b_)_',
  '```" onmouseover="alert(1)\ncode\n```',
  '```[[x]]\n[[y]]\n```',
  '~~~ <script>\n</pre><script>alert(1)</script>\n~~~',
  '<script>alert(1)</script>',
  '<img src=x onerror=alert(1)>',
  '<a href="javascript:alert(1)">x</a>',
  '# <b onclick="x">t</b> "q"',
  '| <i>a</i> | b" c |\n|---|:-:|\n| [x](javascript:y) | ![i](data:x) |',
  '&lt;script&gt; &amp;quot; &#34; &quot; \u2028 \u0000',
  '> '.repeat(500) + 'deep [x](javascript:y)',
  '>'.repeat(500) + '![a](b)',
  Array.from({ length: 500 }, (_, i) => '>'.repeat(i + 1) + ' level').join('\n'),
];

const SIZE = 200 * 1024;
const fill = (piece: string): string => piece.repeat(Math.ceil(SIZE / piece.length)).slice(0, SIZE);
// A line of nothing but "*", "_" or "`" is a rule or a fence; a word in front keeps it a paragraph.
const inParagraph = (piece: string): string => `x ${fill(piece).slice(2)}`;

/** 200 KB inputs that a backtracking or recursive renderer takes quadratic time or stack on. */
export const PATHOLOGICAL: Readonly<Record<string, string>> = {
  'asterisks': inParagraph('*'),
  'double asterisks and a word': fill('**a '),
  'backticks': inParagraph('`'),
  'open brackets': fill('['),
  'image openers': fill('!['),
  'unclosed link targets': fill('[a]('),
  'underscores': inParagraph('_'),
  'underscores in words': fill('a_'),
  'quote markers on one line': fill('>'),
  'number signs and spaces': '#' + ' '.repeat(SIZE - 2) + '\r',
  'pipes': fill('|'),
  'one long unmatched code span': '`' + fill('a'),
};

/** A 200 KB page of the kinds of blocks a wiki page holds. */
export function typicalPage(): string {
  const section = [
    '## Section heading with `code` and a [link](/ns/a/page/b)',
    '',
    'A paragraph with **bold**, *italic*, _underscored_ text, snake_case_names and an',
    'image ![diagram](https://example.org/d.png) spread over two lines [[Wiki Link]].',
    '',
    '- first item with [a link](https://example.org)',
    '- second item with `inline code`',
    '1. numbered',
    '2. again',
    '',
    '> A quote with **emphasis**',
    '> > and a nested one',
    '',
    '| Name | Value | Note |',
    '|:-----|:-----:|-----:|',
    '| a | 1 | *x* |',
    '| b | 2 | `y` |',
    '',
    '```ts',
    'const x = "<tag>" && a < b;',
    '```',
    '',
    '---',
    '',
  ].join('\n');
  return fill(section + '\n');
}

const PIECES = [
  '[', ']', '(', ')', '![', '](', '`', '*', '**', '_', '"', "'", '<', '>', '&', '#', '|', '-', ':', ' ', '\n', '\t',
  'javascript:', 'data:', 'vbscript:', 'java\tscript:', 'http://x', '/p', 'korv:' + HEX, '[[', ']]', '```', '~~~',
  '> ', '- ', '1. ', '|---|', 'onerror=', '&#106;', 'a', 'b',
];

/** A random document made of the corpus's dangerous pieces. */
export function randomHostileDocument(random: () => number): string {
  const length = Math.floor(random() * 60);
  let text = '';
  for (let i = 0; i < length; i++) text += PIECES[Math.floor(random() * PIECES.length)];
  return text;
}
