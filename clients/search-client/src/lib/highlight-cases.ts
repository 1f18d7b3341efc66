// The highlighting table as data, so that the same cases run in Node and in
// the desktop's web view.
import type { HighlightPart } from './highlight.ts';

export interface PartsCase {
  name: string;
  text: string;
  terms: string[];
  phrases: string[];
  expected: HighlightPart[];
}

const m = (text: string): HighlightPart => ({ text, isHighlighted: true });
const p = (text: string): HighlightPart => ({ text, isHighlighted: false });

export const PARTS_CASES: readonly PartsCase[] = [
  { name: 'empty text', text: '', terms: ['cat'], phrases: [], expected: [] },
  { name: 'nothing to mark', text: 'Cats', terms: [], phrases: [], expected: [p('Cats')] },
  { name: 'the term listed first wins, not the longer', text: 'Catalog and cat', terms: ['cat', 'catalog'], phrases: [], expected: [m('Cat'), p('alog and '), m('cat')] },
  { name: 'one-letter terms are never marked', text: 'a b c', terms: ['a', 'b'], phrases: [], expected: [p('a b c')] },
  { name: 'a phrase before a term at the same place', text: 'memory safety matters', terms: ['memory'], phrases: ['memory safety'], expected: [m('memory safety'), p(' matters')] },
  { name: 'pattern characters are literal', text: 'a.b (x) a*b [y]', terms: ['a*b', '(x)', '[y]'], phrases: [], expected: [p('a.b '), m('(x)'), p(' '), m('a*b'), p(' '), m('[y]')] },
  { name: 'no match', text: 'hello', terms: ['xyz'], phrases: [], expected: [p('hello')] },
  { name: 'the text keeps its own case', text: 'RUST and Rust', terms: ['rust'], phrases: [], expected: [m('RUST'), p(' and '), m('Rust')] },
  { name: 'matches never overlap', text: 'aaaa', terms: ['aa'], phrases: [], expected: [m('aa'), m('aa')] },
  { name: 'markup in the text stays text', text: '<b>bold</b>', terms: ['bold'], phrases: [], expected: [p('<b>'), m('bold'), p('</b>')] },
  { name: 'a letter whose lower case is longer', text: 'İx cat', terms: ['cat'], phrases: [], expected: [p('İx '), m('cat')] },
];
