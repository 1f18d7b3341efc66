import { describe, expect, it } from 'vitest';

import { renderMarkdown } from './render.ts';

const HEX = '0123456789abcdef'.repeat(4);

type Case = [name: string, markdown: string, html: string];

function table(cases: Case[]): void {
  it.each(cases)('%s', (_, markdown, html) => {
    expect(renderMarkdown(markdown)).toBe(html);
  });
}

describe('block rules', () => {
  table([
    ['empty text', '', ''],
    ['blank lines only', '  \n\t\n', ''],
    ['paragraph lines join with line feeds', 'one\ntwo\n\nthree', '<p>one\ntwo</p>\n<p>three</p>'],
    ['a carriage return stays text', 'a\r\nb', '<p>a\r\nb</p>'],
    ['script tag is escaped text', '<script>alert("x")</script>', '<p>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;</p>'],
    ['ampersand escaped, single quote kept', "Tom & Jerry's", "<p>Tom &amp; Jerry's</p>"],

    ['fence with language', '```js\nlet a = "<b>";\n**x**\n```', '<pre><code class="language-js">let a = &quot;&lt;b&gt;&quot;;\n**x**</code></pre>'],
    ['fence without language', '```\ncode\n```', '<pre><code>code</code></pre>'],
    ['tilde fence, trimmed language', '~~~  py \nx\n~~~', '<pre><code class="language-py">x</code></pre>'],
    ['closing fence must be as long', '````\na\n```\nb\n`````tail\nafter', '<pre><code>a\n```\nb</code></pre>\n<p>after</p>'],
    ['closing fence uses the same character', '```\na\n~~~\n```', '<pre><code>a\n~~~</code></pre>'],
    ['unclosed fence runs to the end', 'x\n```\n# not a heading\n> nor a quote', '<p>x</p>\n<pre><code># not a heading\n&gt; nor a quote</code></pre>'],
    ['two backticks are no fence; the inner pair is a span', '``a``', '<p>`<code>a</code>`</p>'],

    ['rule of hyphens', '---', '<hr />'],
    ['rule of spaced hyphens', '- - -', '<hr />'],
    ['rule of asterisks', '***', '<hr />'],
    ['rule of underscores, indented, trailing space', '   _ _ _  ', '<hr />'],
    ['four spaces of indent make no rule', '    ---', '<p>    ---</p>'],
    ['mixed characters make no rule', '-*-', '<p>-*-</p>'],
    ['a rule ends a paragraph', 'text\n***\nmore', '<p>text</p>\n<hr />\n<p>more</p>'],

    ['heading levels and ids', '# Hello World\n###### Six', '<h1 id="hello-world">Hello World</h1>\n<h6 id="six">Six</h6>'],
    ['heading text is rendered inline, id from the raw text', '## The *new* `API` & more', '<h2 id="the-new-api-more">The <em>new</em> <code>API</code> &amp; more</h2>'],
    ['trailing number signs stay text', '## A ##', '<h2 id="a-">A ##</h2>'],
    ['one number sign and a space is a paragraph', '# ', '<p># </p>'],
    ['number sign without white space', '#word', '<p>#word</p>'],
    ['seven number signs', '####### word', '<p>####### word</p>'],
    ['heading ending in a carriage return is a paragraph', '# Title\r', '<p># Title\r</p>'],
    ['equal headings share their id', '# Same\n# Same', '<h1 id="same">Same</h1>\n<h1 id="same">Same</h1>'],
    ['id keeps underscores and hyphens, drops the rest', '# snake_case-x: über!', '<h1 id="snake_case-x-ber">snake_case-x: über!</h1>'],

    ['quote', '> quoted\n> more', '<blockquote><p>quoted\nmore</p></blockquote>'],
    ['quote strips one space only', '>  two', '<blockquote><p> two</p></blockquote>'],
    ['quotes nest and hold blocks', '> # Title\n> > inner\n> - item', '<blockquote><h1 id="title">Title</h1>\n<blockquote><p>inner</p></blockquote>\n<ul>\n<li>item</li>\n</ul></blockquote>'],
    ['empty quote', '>', '<blockquote></blockquote>'],
    ['quote not in the first column is text', ' > no', '<p> &gt; no</p>'],
    ['quote ends at a line without ">"', '> a\nb', '<blockquote><p>a</p></blockquote>\n<p>b</p>'],

    ['unordered list, every marker, indent ignored', '- a\n* b\n  + c', '<ul>\n<li>a</li>\n<li>b</li>\n<li>c</li>\n</ul>'],
    ['list item text is inline', '- **bold** item', '<ul>\n<li><strong>bold</strong> item</li>\n</ul>'],
    ['hyphen without space is text', '-word', '<p>-word</p>'],
    ['ordered list counts from one', '3. three\n7. seven', '<ol>\n<li>three</li>\n<li>seven</li>\n</ol>'],
    ['ordered after unordered is a new list', '- a\n1. b', '<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>'],
    ['number without space is text', '1.x', '<p>1.x</p>'],
    ['a list line ends a paragraph', 'text\n- item', '<p>text</p>\n<ul>\n<li>item</li>\n</ul>'],
  ]);
});

describe('tables', () => {
  table([
    [
      'alignment from the separator',
      '| L | C | R |\n|---|:-:|--:|\n| 1 | 2 | 3 |',
      '<table>\n<thead>\n<tr><th style="text-align: left">L</th><th style="text-align: center">C</th><th style="text-align: right">R</th></tr>\n</thead>\n<tbody>\n' +
        '<tr><td style="text-align: left">1</td><td style="text-align: center">2</td><td style="text-align: right">3</td></tr>\n</tbody>\n</table>',
    ],
    [
      'rows are cut or filled to the header, cells inline',
      '| a | b |\n| :-- | --- |\n| **x** |\n| 1 | 2 | 3 |',
      '<table>\n<thead>\n<tr><th style="text-align: left">a</th><th style="text-align: left">b</th></tr>\n</thead>\n<tbody>\n' +
        '<tr><td style="text-align: left"><strong>x</strong></td><td style="text-align: left"></td></tr>\n' +
        '<tr><td style="text-align: left">1</td><td style="text-align: left">2</td></tr>\n</tbody>\n</table>',
    ],
    [
      'a column without separator cell is left',
      '| a | b |\n| -: |',
      '<table>\n<thead>\n<tr><th style="text-align: right">a</th><th style="text-align: left">b</th></tr>\n</thead>\n<tbody>\n</tbody>\n</table>',
    ],
    ['a second line of words makes paragraphs', '| a | b |\n| x | y |', '<p>| a | b |</p>\n<p>| x | y |</p>'],
    ['an empty separator cell makes paragraphs', '| a | b |\n|---||', '<p>| a | b |</p>\n<p>|---||</p>'],
    ['one line makes a paragraph', '| a | b |', '<p>| a | b |</p>'],
    ['"||" is no table line', '||\nx', '<p>||\nx</p>'],
    ['a table line ends a paragraph', 'text\n| a |', '<p>text</p>\n<p>| a |</p>'],
  ]);

  it('fills short rows with no more empty cells than the table has characters', () => {
    // 2,000 columns over 5,000 one-cell rows: filled in full that would be ten million cells.
    const markdown = ['|a'.repeat(2000), '|-'.repeat(2000), ...Array<string>(5000).fill('|x|')].join('\n');
    const html = renderMarkdown(markdown);
    const cells = html.match(/<td /g)!.length;
    const budget = markdown.length + 1;
    expect(cells).toBeLessThanOrEqual(5000 + budget);
    // The first rows are filled as a smaller table would be.
    expect(html.split('\n')[5].match(/<td /g)).toHaveLength(2000);
    expect(html.split('\n').at(-3)!.match(/<td /g)).toHaveLength(1);
  });
});

describe('inline rules', () => {
  table([
    ['code span contents are final', 'a `**b** <i>` c', '<p>a <code>**b** &lt;i&gt;</code> c</p>'],
    ['code span within bold', '**a `b` c**', '<p><strong>a <code>b</code> c</strong></p>'],
    ['code span may cross a line', 'x `a\nb` y', '<p>x <code>a\nb</code> y</p>'],
    ['empty code span is text', 'a `` b', '<p>a `` b</p>'],
    ['image', '![a cat](/img/cat.png)', '<p><img src="/img/cat.png" alt="a cat" /></p>'],
    ['image with empty alt', '![](https://x.test/a.png)', '<p><img src="https://x.test/a.png" alt="" /></p>'],
    ['image with a node media reference keeps it', `![m](korv:${HEX})`, `<p><img src="korv:${HEX}" alt="m" /></p>`],
    ['image with sha256 reference and bare hex', `![a](sha256:${HEX.toUpperCase()}) ![b](${HEX})`, `<p><img src="sha256:${HEX.toUpperCase()}" alt="a" /> <img src="${HEX}" alt="b" /></p>`],
    ['image with data scheme has no src', '![x](data:image/png;base64,AAAA)', '<p><img alt="x" /></p>'],
    ['link', '[home](/ns/a) [web](https://example.org/?a=1&b=2) [frag](#top)', '<p><a href="/ns/a">home</a> <a href="https://example.org/?a=1&amp;b=2">web</a> <a href="#top">frag</a></p>'],
    ['scheme in any letter case', '[x](HTTP://a.test)', '<p><a href="HTTP://a.test">x</a></p>'],
    ['script scheme gives an anchor without href', '[click](javascript:alert(1))', '<p><a>click</a>)</p>'],
    ['other schemes too', '[m](mailto:a@b.c) [v](vbscript:x)', '<p><a>m</a> <a>v</a></p>'],
    ['linked image', '[![logo](/l.png)](https://x.test)', '<p><a href="https://x.test"><img src="/l.png" alt="logo" /></a></p>'],
    ['link text may hold markup and cross a line', '[**a**\nb](/x)', '<p><a href="/x"><strong>a</strong>\nb</a></p>'],
    ['empty link text is text', '[](/x)', '<p>[](/x)</p>'],
    ['bold, both forms', '**a** and __b__', '<p><strong>a</strong> and <strong>b</strong></p>'],
    ['bold is the shortest run', '**a** b**', '<p><strong>a</strong> b**</p>'],
    ['bold does not cross a line', '**a\nb**', '<p>**a\nb**</p>'],
    ['italic, both forms', '*a* and _b_', '<p><em>a</em> and <em>b</em></p>'],
    ['snake_case stays plain', 'snake_case_name', '<p>snake_case_name</p>'],
    ['italic underscore needs no word after it', '_a_b_ c', '<p><em>a_b</em> c</p>'],
    ['italic does not cross a line', '*a\nb*', '<p>*a\nb*</p>'],
    ['bold inside italic', '*a **b** c*', '<p><em>a <strong>b</strong> c</em></p>'],
    ['four asterisks', 'x ****', '<p>x <em>*</em>*</p>'],
  ]);
});

describe('produced markup is set aside', () => {
  table([
    ['a link whose target holds an image is no link', '[x](![a](b))', '<p>[x](<img src="b" alt="a" />)</p>'],
    ['quotes in an alt text stay inside it', '![" onerror="alert(1)](x.png)', '<p><img src="x.png" alt="&quot; onerror=&quot;alert(1)" /></p>'],
    ['quotes in a target stay inside it', '[a](x" onclick="y)', '<p><a href="x&quot; onclick=&quot;y">a</a></p>'],
    ['asterisks in a target make no emphasis', '[a](/x*y) b*', '<p><a href="/x*y">a</a> b*</p>'],
    ['underscores in an alt text make no emphasis', '![_a_](/p.png)', '<p><img src="/p.png" alt="_a_" /></p>'],
    ['a code span in a target makes no link', '[a](`x`)', '<p>[a](<code>x</code>)</p>'],
    ['brackets in attributes are character references', '[a](/w/[[Page]]) ![[[b](/c)', '<p><a href="/w/&#91;&#91;Page&#93;&#93;">a</a> <img src="/c" alt="&#91;&#91;b" /></p>'],
    ['brackets in a fence language too', '```[[x]]\n```', '<pre><code class="language-&#91;&#91;x&#93;&#93;"></code></pre>'],
    ['a line feed inside a code span stops bold', '**a `b\nc` d**', '<p>**a <code>b\nc</code> d**</p>'],
  ]);
});
