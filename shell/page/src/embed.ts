// The shell page's script: it sits between the shell and the client frame.
import { shellInvoke as invoke } from '@korvalent/webframe-bridge';

import { startBridge } from './bridge';
import { startStorageMirror } from './storageMirror';

const frame = document.getElementById('client') as HTMLIFrameElement;

startBridge({ window, frame, invoke, fetch: (input, init) => fetch(input, init) });
const mirror = startStorageMirror({ window, storage: window.localStorage, invoke });
// The client starts only once the shared keys are in its storage.
void mirror.ready.then(() => {
  // The frame's first, empty document can still announce its load after
  // this: only the client's own page ends the loading state.
  const shown = () => {
    if (frame.contentDocument?.URL === 'about:blank') return;
    frame.removeEventListener('load', shown);
    frame.classList.add('loaded');
    document.getElementById('loading')?.remove();
  };
  frame.addEventListener('load', shown);
  frame.src = frame.dataset.src ?? './client/index.html';
});
