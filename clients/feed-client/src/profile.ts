// The feed's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { type ClientProfile, coreErrorHint } from 'korvalent-frontend';

export const feedProfile: ClientProfile = {
  name: 'feed',
  rpc: { remoteSigning: false, httpErrorBody: true, logAborts: true },
  connection: { watchIdentityWhenConfigured: true },
  root: { nodeIdentity: true, nodeSigner: false, loadedMessage: 'Korvalent WASM loaded successfully' },
  errorPage: { hint: coreErrorHint, alert: true, reload: true },
};
