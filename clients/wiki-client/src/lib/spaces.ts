// A wiki namespace is an app-class space, and the class is the first byte of
// the space's id: what the node's lists hold (a space the user hid, one
// beyond the first spaces listed, one not listed yet) never decides it, so a
// forum thread can neither show as a page nor receive a revision, and no
// plain text goes into a direct-message or private space.
import { SpaceClass, spaceClassOf, spaceIdToHex } from 'korvalent-frontend';

export function isAppSpaceId(spaceId: string | null | undefined): boolean {
  const hex = spaceId ? spaceIdToHex(spaceId) : null;
  return hex !== null && spaceClassOf(hex) === SpaceClass.App;
}

export const NOT_A_NAMESPACE = 'This is not a wiki namespace: the wiki writes only into wiki namespaces, so nothing was sent.';
