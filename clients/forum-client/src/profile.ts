// The forum's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { type ClientProfile, coreErrorHint } from 'korvalent-frontend';

export const forumProfile: ClientProfile = {
  name: 'forum',
  rpc: { remoteSigning: true, httpErrorBody: true, logAborts: true },
  connection: { remoteSigner: true, pageRecord: true, watchIdentityWhenConfigured: true },
  root: { nodeIdentity: true, nodeSigner: true, loadedMessage: 'WASM modules loaded successfully' },
  errorPage: { hint: coreErrorHint, alert: true, reload: true },
};
