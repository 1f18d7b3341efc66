// A page's versions, newest first: any one shown rendered, any two compared.
import { useMemo, useState, type ReactNode } from 'react';

import { AuthorName } from '../components/AuthorName';
import { Breadcrumbs } from '../components/Breadcrumbs';
import { PageTabs } from '../components/PageTabs';
import { LoadingLine } from '../components/States';
import { WikiContent } from '../components/WikiContent';
import { useWikiPage, useWikiRevisions } from '../hooks/wikiReads';
import { computeDiff } from '../lib/diff';
import { shortRelativeTime } from '../lib/format';
import { renderMarkdown, sanitizeRenderedHtml } from '../lib/markdown';

// No content id holds a space, so this id cannot name a revision.
export const FIRST_VERSION_ID = 'first version';

interface HistoryEntry {
  id: string;
  authorAddress: string;
  authorName?: string;
  timestamp: number;
  summary: string;
  content: string;
  isFirst: boolean;
}

const usDateTime = (seconds: number) =>
  new Date(seconds * 1000).toLocaleString('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' });

function DiffView({ oldText, newText }: { oldText: string; newText: string }): ReactNode {
  const diff = useMemo(() => computeDiff(oldText, newText), [oldText, newText]);
  if (diff.tooLarge)
    return (
      <div className="kv-card" role="alert">
        <p>These revisions differ in too many lines to compare here.</p>
        <p className="kv-muted">{`Of their ${oldText.split('\n').length.toLocaleString('en-US')} and ${newText.split('\n').length.toLocaleString('en-US')} lines too few are alike for a comparison in reasonable time; view each revision on its own instead.`}</p>
      </div>
    );
  const added = diff.lines.filter((l) => l.type === 'added').length;
  const removed = diff.lines.filter((l) => l.type === 'removed').length;
  if (added === 0 && removed === 0)
    return (
      <div className="kv-empty-state">
        <p>No differences</p>
        <p>The selected revisions have identical content.</p>
      </div>
    );
  return (
    <>
      <p className="wiki-diff-counts">
        <span className="wiki-diff-added">{`+${added}`}</span> <span className="wiki-diff-removed">{`-${removed}`}</span>
      </p>
      <table className="wiki-diff">
        <tbody>
          {diff.lines.map((line, index) => (
            <tr key={index} className={`wiki-diff-${line.type}`}>
              <td className="wiki-diff-num">{line.oldLineNumber ?? ''}</td>
              <td className="wiki-diff-num">{line.newLineNumber ?? ''}</td>
              <td className="wiki-diff-text">{`${line.type === 'added' ? '+' : line.type === 'removed' ? '-' : ' '} ${line.text}`}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

// Rows drawn at a time: a page edited thousands of times draws its newest
// rows at once and the older ones on asking, never all in one go.
export const HISTORY_PAGE = 100;

export function HistoryPage({ namespaceId, pageId }: { namespaceId: string; pageId: string }): ReactNode {
  const page = useWikiPage(pageId || undefined);
  const revisions = useWikiRevisions(pageId || undefined);
  const [mode, setMode] = useState<'list' | 'view' | 'diff'>('list');
  const [viewed, setViewed] = useState<string | null>(null);
  const [older, setOlder] = useState<string | null>(null);
  const [newer, setNewer] = useState<string | null>(null);
  const [shown, setShown] = useState(HISTORY_PAGE);

  const entries = useMemo(() => {
    const list: HistoryEntry[] = [];
    if (page.data)
      list.push({
        id: FIRST_VERSION_ID,
        authorAddress: page.data.authorAddress,
        ...(page.data.authorName ? { authorName: page.data.authorName } : {}),
        timestamp: page.data.createdAt,
        summary: 'Original page created',
        content: page.data.baseContent ?? '',
        isFirst: true,
      });
    for (const r of revisions.data) list.push({ ...r, isFirst: false });
    return list.sort((x, y) => y.timestamp - x.timestamp);
  }, [page.data, revisions.data]);
  const find = (id: string | null) => entries.find((e) => e.id === id);
  const contentOf = (id: string | null) => find(id)?.content ?? '';
  // Which two versions a diff compares, in the words of their rows.
  const labelOf = (id: string | null) => {
    const entry = find(id);
    return entry ? `${entry.summary || '(no summary)'}, ${usDateTime(entry.timestamp)}` : 'a revision no longer listed';
  };
  const title = page.data?.title ?? null;
  const back = () => {
    setMode('list');
    setViewed(null);
  };

  let body: ReactNode;
  if (revisions.loading && revisions.data.length === 0) body = <LoadingLine text="Loading revision history..." />;
  else if (revisions.error)
    body = (
      <div className="kv-card kv-error-card" role="alert">
        <p>{revisions.error}</p>
        <button type="button" className="kv-button" onClick={() => void revisions.refetch().catch(() => {})}>
          Retry
        </button>
      </div>
    );
  else if (mode === 'view' && find(viewed)) {
    const entry = find(viewed)!;
    body = (
      <div>
        <button type="button" className="kv-button kv-button-secondary" onClick={back}>
          ← Back to history
        </button>
        <p className="wiki-page-meta">
          <span>
            {'Revision by '}
            <strong>
              <AuthorName id={entry.authorAddress} name={entry.authorName} />
            </strong>
          </span>
          <span>{new Date(entry.timestamp * 1000).toLocaleString()}</span>
          {entry.summary ? <span>{entry.summary}</span> : null}
        </p>
        <WikiContent html={sanitizeRenderedHtml(renderMarkdown(entry.content))} namespaceId={namespaceId} />
      </div>
    );
  } else if (mode === 'diff') {
    body = (
      <div>
        <button type="button" className="kv-button kv-button-secondary" onClick={back}>
          ← Back to history
        </button>
        <h2 className="wiki-diff-head">Comparing revisions</h2>
        <p className="wiki-diff-between">{`From “${labelOf(older)}” to “${labelOf(newer)}”`}</p>
        <DiffView oldText={contentOf(older)} newText={contentOf(newer)} />
      </div>
    );
  } else if (entries.length === 0)
    body = (
      <div className="kv-empty-state">
        <p>No revisions found</p>
        <p>This page has no revision history yet.</p>
      </div>
    );
  else
    body = (
      <div>
        <div className="wiki-history-bar">
          <button type="button" className="kv-button" disabled={!older || !newer} onClick={() => setMode('diff')}>
            Compare selected revisions
          </button>
          <span className="kv-hint">Select two revisions to compare using the radio buttons.</span>
        </div>
        <ul className="wiki-history">
          {entries.slice(0, shown).map((entry) => (
            <li key={entry.id} className="wiki-history-row kv-card">
              <label className="wiki-history-pick" title="Select as older revision">
                <input type="radio" name="older" aria-label="Older" checked={older === entry.id} onChange={() => setOlder(entry.id)} />
                old
              </label>
              <label className="wiki-history-pick" title="Select as newer revision">
                <input type="radio" name="newer" aria-label="Newer" checked={newer === entry.id} onChange={() => setNewer(entry.id)} />
                new
              </label>
              <span className="wiki-history-time" title={usDateTime(entry.timestamp)}>
                {shortRelativeTime(entry.timestamp, 'us-time')}
              </span>
              <span className="wiki-history-author">
                <AuthorName id={entry.authorAddress} name={entry.authorName} />
              </span>
              <span className="kv-grow wiki-history-summary">{entry.summary || '(no summary)'}</span>
              {entry.isFirst ? null : (
                <button
                  type="button"
                  className="kv-button kv-button-secondary"
                  onClick={() => {
                    setViewed(entry.id);
                    setMode('view');
                  }}
                >
                  View
                </button>
              )}
            </li>
          ))}
        </ul>
        {entries.length > shown ? (
          <button type="button" className="kv-button kv-button-secondary wiki-history-more" onClick={() => setShown((n) => n + HISTORY_PAGE)}>
            {`Show older revisions (${(entries.length - shown).toLocaleString()} more)`}
          </button>
        ) : null}
      </div>
    );

  return (
    <div className="wiki-page">
      <Breadcrumbs namespaceId={namespaceId} title={title} pageId={pageId} here="History" />
      <PageTabs namespaceId={namespaceId} pageId={pageId} active="history" />
      <h1>{`Revision history of “${title ?? 'Page'}”`}</h1>
      {body}
    </div>
  );
}
