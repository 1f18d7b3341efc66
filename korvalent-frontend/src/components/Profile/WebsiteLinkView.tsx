import type { ReactNode } from 'react';

import { websiteLink } from '../../profile/profile';

/** A website as a link when it is an http or https address, else as plain text. */
export function WebsiteLinkView({ website }: { website: string }): ReactNode {
  const link = websiteLink(website);
  if (!link.href) return <span>{link.text}</span>;
  return (
    <a href={link.href} target="_blank" rel="noopener noreferrer">
      {link.text}
    </a>
  );
}
