// The chat's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { type ClientProfile, noErrorHint } from 'korvalent-frontend';

export const chatProfile: ClientProfile = {
  name: 'chat',
  rpc: { remoteSigning: false, httpErrorBody: false, logAborts: true, localTimeout: 10_000 },
  connection: { remoteSigner: true, pageRecord: true, watchIdentityWhenConfigured: true },
  root: { nodeIdentity: false, nodeSigner: false, loadedMessage: 'Korvalent WASM loaded successfully' },
  errorPage: { hint: noErrorHint, alert: false, reload: false },
};
