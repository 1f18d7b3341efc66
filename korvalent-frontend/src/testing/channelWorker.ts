// The action-pow worker's loop on one end of a real MessageChannel
// (structured clone and all), for tests of the page's pool on the other.
import { MessageChannel } from 'node:worker_threads';

import { runActionPowWorker, type FromWorker, type ToWorker, type WorkerEndpoint, type WorkerLike } from '../pow/actionPowWorker';

export interface ChannelWorker {
  worker: WorkerLike;
  /** The types of the messages the page sent, in order. */
  posted: string[];
  sent: ToWorker[];
  answers: FromWorker[];
}

export function channelWorker(): ChannelWorker {
  const { port1, port2 } = new MessageChannel();
  runActionPowWorker(port2 as unknown as WorkerEndpoint);
  port2.start();
  const posted: string[] = [];
  const sent: ToWorker[] = [];
  const answers: FromWorker[] = [];
  const worker: WorkerLike = {
    onmessage: null,
    onerror: null,
    postMessage: (m) => {
      posted.push(m.type);
      sent.push(m);
      port1.postMessage(m);
    },
    terminate: () => {
      port1.close();
      port2.close();
    },
  };
  port1.on('message', (data: FromWorker) => {
    answers.push(data);
    worker.onmessage?.({ data } as MessageEvent);
  });
  return { worker, posted, sent, answers };
}
