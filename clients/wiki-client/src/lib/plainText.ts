// Markdown as the plain text a reader sees: rendered, its markup dropped.
import { decodeEntities } from './entities';
import { renderMarkdown } from './markdown';

export function plainText(markdown: string): string {
  return decodeEntities(renderMarkdown(markdown).replace(/<[^>]*>/g, ' '))
    .replace(/[ \t]+/g, ' ')
    .replace(/ *\n */g, '\n')
    .trim();
}
