// The wiki's profile: where it differs from the other clients, handed once
// to startClient; the runtime reads each part where it needs it.
import { type ClientProfile, wasmErrorHint } from 'korvalent-frontend';

export const wikiProfile: ClientProfile = {
  name: 'wiki',
  rpc: { remoteSigning: false, httpErrorBody: true, logAborts: false },
  connection: { watchIdentityWhenConfigured: true },
  root: { nodeIdentity: true, nodeSigner: false, loadedMessage: 'Korvalent WASM loaded successfully' },
  errorPage: { hint: wasmErrorHint, alert: false, reload: true },
};
