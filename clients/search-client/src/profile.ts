// The search's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { type ClientProfile, wasmErrorHint } from 'korvalent-frontend';

export const searchProfile: ClientProfile = {
  name: 'search',
  rpc: { remoteSigning: false, httpErrorBody: true, logAborts: false },
  connection: { watchIdentityWhenConfigured: false },
  root: { nodeIdentity: false, nodeSigner: false, loadedMessage: 'Korvalent WASM loaded successfully' },
  errorPage: { hint: wasmErrorHint, alert: false, reload: true },
};
