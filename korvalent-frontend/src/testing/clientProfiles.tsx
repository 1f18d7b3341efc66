// The five clients' profiles, for the runtime's own tests of a piece as one
// client carries it. Not part of the testing entry: the clients' tests take
// their own profile from their folder.
import type { ReactNode } from 'react';

import type { ClientName, ClientProfile } from '../client/profile';
import { chatProfile } from '../../../clients/chat-client/src/profile';
import { feedProfile } from '../../../clients/feed-client/src/profile';
import { forumProfile } from '../../../clients/forum-client/src/profile';
import { searchProfile } from '../../../clients/search-client/src/profile';
import { wikiProfile } from '../../../clients/wiki-client/src/profile';
import { TestClientProfile } from './providers';

export const CLIENT_PROFILES: Readonly<Record<ClientName, ClientProfile>> = {
  forum: forumProfile,
  feed: feedProfile,
  chat: chatProfile,
  wiki: wikiProfile,
  search: searchProfile,
};

/** A render wrapper that gives its tree `client`'s profile. */
export function profileWrapper(client: ClientName): (props: { children?: ReactNode }) => ReactNode {
  const profile = CLIENT_PROFILES[client];
  return function ProfileWrapper({ children }) {
    return <TestClientProfile profile={profile}>{children}</TestClientProfile>;
  };
}
