// Module worker entry of the forum's miner; clients bundle it as their
// "action-pow-worker" asset.
import { runActionPowWorker, type WorkerEndpoint } from '../pow/actionPowWorker';

runActionPowWorker(self as unknown as WorkerEndpoint);
