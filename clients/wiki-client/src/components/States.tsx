// The loading and empty states the wiki's views share.
import type { ReactNode } from 'react';

export function LoadingLine({ text }: { text: string }): ReactNode {
  return (
    <p className="kv-loading" role="status">
      <span className="kv-spinner" aria-hidden="true" />
      {text}
    </p>
  );
}

export function EmptyState({ title, hint }: { title: string; hint: string }): ReactNode {
  return (
    <div className="kv-empty-state">
      <p>{title}</p>
      <p>{hint}</p>
    </div>
  );
}
