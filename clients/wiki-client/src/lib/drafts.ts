// What the editor holds that was not saved yet, kept for the tab's life
// (session storage), so that a link followed from the preview, a reload or
// the back button never loses it. One draft per page edited (or per
// namespace for a new page); it goes once saved or cancelled.

export interface EditorDraft {
  title: string;
  content: string;
  summary: string;
  /** The revision the text was begun from: null for the first version; absent while the page could not be read. */
  base?: string | null;
}

const PREFIX = 'korvalent-wiki-draft:';

export function draftKey(namespaceId: string, pageId: string | undefined): string {
  return `${PREFIX}${namespaceId}/${pageId ?? 'new'}`;
}

export function readDraft(key: string): EditorDraft | null {
  try {
    const raw = sessionStorage.getItem(key);
    if (!raw) return null;
    const value = JSON.parse(raw) as Partial<EditorDraft>;
    if (typeof value.content !== 'string') return null;
    return {
      title: typeof value.title === 'string' ? value.title : '',
      content: value.content,
      summary: typeof value.summary === 'string' ? value.summary : '',
      ...(typeof value.base === 'string' || value.base === null ? { base: value.base } : {}),
    };
  } catch {
    return null;
  }
}

export function writeDraft(key: string, draft: EditorDraft | null): void {
  try {
    if (draft) sessionStorage.setItem(key, JSON.stringify(draft));
    else sessionStorage.removeItem(key);
  } catch {
    // Storage full or refused: the text still stands in the open editor.
  }
}
