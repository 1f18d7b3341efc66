// Module worker entry of the forum's key derivation; clients bundle it as
// their "encryption-worker" asset.
import { runEncryptionWorker, type DeriveWorkerEndpoint } from '../encryption/encryptionWorker';

runEncryptionWorker(self as unknown as DeriveWorkerEndpoint);
