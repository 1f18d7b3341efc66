// Authors as people: the display name from the profile (one batched read per
// page, or the name the node sent with the content), else one short form of
// the key, and the user's own posts marked, since the forum shows the user's
// key as hex where the header shows an address.
import { shortenId, useDisplayName, useDisplayNames, useNodeIdentity, type DisplayNameValue, type Reply } from 'korvalent-frontend';
import { createContext, useContext, useMemo, type ReactNode } from 'react';

type Names = ReadonlyMap<string, DisplayNameValue>;
const AuthorNames = createContext<Names | null>(null);

/** The names of every author a page shows, read in batches; authors below read from it. */
export function AuthorNamesProvider({
  ids,
  inline,
  children,
}: {
  ids: readonly string[];
  inline?: Readonly<Record<string, string | undefined>>;
  children?: ReactNode;
}): ReactNode {
  // A re-read of the tree brings equal names in a new object: every author below would draw again.
  const key = JSON.stringify(inline ?? {});
  const stable = useMemo(() => JSON.parse(key) as Record<string, string | undefined>, [key]);
  const names = useDisplayNames(ids, stable);
  return <AuthorNames.Provider value={names}>{children}</AuthorNames.Provider>;
}

/** Every author of a reply tree, and the names the node sent along with the replies. */
export function replyAuthors(replies: readonly Reply[]): { ids: string[]; inline: Record<string, string> } {
  const ids: string[] = [];
  const inline: Record<string, string> = {};
  const walk = (list: readonly Reply[]) => {
    for (const reply of list) {
      ids.push(reply.author);
      if (reply.displayName) inline[reply.author] = reply.displayName;
      walk(reply.children);
    }
  };
  walk(replies);
  return { ids, inline };
}

/** The name of one author: from the page's batch when there is one, else looked up alone. */
export function useAuthorName(id: string, inline?: string | null): DisplayNameValue {
  const batch = useContext(AuthorNames);
  const alone = useDisplayName(batch ? null : id, inline);
  if (!batch) return alone;
  if (inline) return { displayName: inline, isResolved: true, loading: false };
  return batch.get(id) ?? { displayName: shortenId(id), isResolved: false, loading: true };
}

/** True when `id` is the node identity's key (or address). */
export function useIsOwn(): (id: string) => boolean {
  const { identity } = useNodeIdentity();
  return useMemo(() => {
    const own = identity ? [identity.publicKey.toLowerCase(), identity.address.toLowerCase()] : [];
    return (id: string) => own.includes(id.toLowerCase());
  }, [identity]);
}

/** The name (the full key as tooltip) and, on the user's own content, "You". */
export function AuthorLabel({ id, name, own }: { id: string; name: DisplayNameValue; own: boolean }): ReactNode {
  return (
    <>
      <span className={name.isResolved ? 'forum-author-name' : 'forum-author-name forum-author-key'} title={id}>
        {name.displayName}
      </span>
      {own && (
        <span className="forum-you" title="Posted by you">
          You
        </span>
      )}
    </>
  );
}
