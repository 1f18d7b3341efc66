// A shell build (framelet-chat, framelet-forum) launched as the host
// launches it, on the X display this test was given, and driven through
// its automation socket: one JSON request a line, one answer a line.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createConnection, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

const START_MS = 60_000;
const ANSWER_MS = 30_000;

interface Pending {
  resolve(line: string): void;
  reject(error: Error): void;
}

/** The client frame's window and document as `w` and `d`; null until the frame has loaded. */
export const inFrame = (body: string): string =>
  "const f = document.getElementById('client'); const w = f && f.contentWindow; const d = f && f.contentDocument; " +
  "if (!w || !d || d.readyState !== 'complete') return null; " +
  body;

export class ShellWindow {
  private buffer = '';
  private waiting: Pending[] = [];
  private queue: Promise<unknown> = Promise.resolve();

  private constructor(
    readonly name: string,
    private readonly child: ChildProcess,
    private readonly socket: Socket,
    private readonly home: string,
  ) {
    socket.setEncoding('utf8');
    socket.on('data', (chunk: string) => {
      this.buffer += chunk;
      for (let nl = this.buffer.indexOf('\n'); nl >= 0; nl = this.buffer.indexOf('\n')) {
        const line = this.buffer.slice(0, nl);
        this.buffer = this.buffer.slice(nl + 1);
        this.waiting.shift()?.resolve(line);
      }
    });
    socket.on('close', () => {
      for (const w of this.waiting.splice(0)) w.reject(new Error(`${name}: the program closed its automation socket`));
    });
  }

  /** `--app-id <app> --data-dir <the node's network folder>`, with a home folder of its own. */
  static async start(name: string, program: string, app: string, dataDir: string): Promise<ShellWindow> {
    const home = mkdtempSync(path.join(tmpdir(), `shell-${app}-`));
    for (const sub of ['config', 'data', 'cache']) mkdirSync(path.join(home, sub));
    const socketPath = path.join(home, 'automation.sock');
    const log = openSync(path.join(home, 'output.log'), 'a');
    const child = spawn(program, ['--app-id', app, '--data-dir', dataDir], {
      env: {
        ...process.env,
        HOME: home,
        XDG_CONFIG_HOME: path.join(home, 'config'),
        XDG_DATA_HOME: path.join(home, 'data'),
        XDG_CACHE_HOME: path.join(home, 'cache'),
        WEBFRAME_AUTOMATION_SOCKET: socketPath,
        DBUS_SESSION_BUS_ADDRESS: '',
      },
      stdio: ['ignore', log, log],
    });
    closeSync(log);
    const end = Date.now() + START_MS;
    for (;;) {
      if (child.exitCode !== null) throw new Error(`${name}: ${program} ended with ${child.exitCode}: ${readLog(home)}`);
      const socket = await connect(socketPath).catch(() => null);
      if (socket) {
        const window = new ShellWindow(name, child, socket, home);
        await window.request({ op: 'wait_loaded', window: 'main' }, START_MS);
        return window;
      }
      if (Date.now() > end) throw new Error(`${name}: ${program} never opened its automation socket: ${readLog(home)}`);
      await sleep(100);
    }
  }

  get pid(): number {
    return this.child.pid!;
  }

  /** One request at a time, as the program answers them in order. */
  request(req: object, timeoutMs = ANSWER_MS): Promise<unknown> {
    const run = async () => {
      const line = await new Promise<string>((resolve, reject) => {
        const timer = setTimeout(() => {
          this.waiting = this.waiting.filter((w) => w.resolve !== done);
          reject(new Error(`${this.name}: no answer to ${JSON.stringify(req).slice(0, 200)} within ${timeoutMs} ms`));
        }, timeoutMs);
        const done = (l: string) => {
          clearTimeout(timer);
          resolve(l);
        };
        this.waiting.push({ resolve: done, reject });
        this.socket.write(`${JSON.stringify(req)}\n`);
      });
      const reply = JSON.parse(line) as { ok?: boolean; value?: unknown; error?: string };
      if (!reply.ok) throw new Error(`${this.name}: ${reply.error ?? line}`);
      return reply.value ?? null;
    };
    const next = this.queue.then(run, run);
    this.queue = next.catch(() => undefined);
    return next;
  }

  /** Runs `body` (a function body, `await` allowed) in the shell page. */
  eval(body: string, timeoutMs = ANSWER_MS): Promise<unknown> {
    return this.request({ op: 'eval', window: 'main', script: body }, timeoutMs);
  }

  /** Runs `body` in the client frame (`w`, `d`); null while the frame is not ready. */
  frame(body: string): Promise<unknown> {
    return this.eval(inFrame(body));
  }

  /** Where the frame stands, for failure messages. */
  async snapshot(): Promise<unknown> {
    return this.frame(
      "return {path: w.location.pathname, heading: (d.querySelector('main h1, main h2') || {}).textContent || null, " +
        "text: d.body ? d.body.innerText.slice(0, 1500) : null};",
    ).catch((e: unknown) => String(e));
  }

  /** Waits until `body` answers true in the frame; a failure names what the frame showed. */
  async until(body: string, what: string, timeoutMs = 60_000): Promise<void> {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const answer = await this.frame(body).catch(() => null);
      if (answer === true) return;
      if (Date.now() > end) {
        throw new Error(`${this.name}'s window never showed ${what}: ${JSON.stringify(await this.snapshot())}`);
      }
      await sleep(250);
    }
  }

  /**
   * The window, raised, two frames after its last change, as a PNG: captured
   * until two captures in a row are the same picture. The focus leaves the
   * field first: a blinking caret never holds still, and on a loaded machine
   * two captures seldom fall within one blink.
   */
  async shot(file: string): Promise<void> {
    await this.eval("await window.__WEBFRAME__.invoke('focus_self', {}); return true;");
    await this.frame('d.activeElement?.blur(); return true;');
    let last: Buffer | null = null;
    const end = Date.now() + 30_000;
    for (;;) {
      await this.frame('await new Promise((r) => w.requestAnimationFrame(() => w.requestAnimationFrame(r))); return true;');
      execFileSync('import', ['-window', this.windowId(), file]);
      const now = readFileSync(file);
      if (last && now.equals(last)) return;
      if (Date.now() > end) throw new Error(`${this.name}: the window never held still for its picture ${file}`);
      last = now;
      await sleep(200);
    }
  }

  /** The largest visible X window of the program. */
  private windowId(): string {
    const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(this.pid)], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
    let best = ids[0];
    let bestArea = -1;
    for (const id of ids) {
      const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
      const w = Number(/WIDTH=(\d+)/.exec(geometry)?.[1] ?? 0);
      const h = Number(/HEIGHT=(\d+)/.exec(geometry)?.[1] ?? 0);
      if (w * h > bestArea) [best, bestArea] = [id, w * h];
    }
    if (!best) throw new Error(`${this.name}: no visible window`);
    return best;
  }

  log(): string {
    return readLog(this.home);
  }

  async quit(): Promise<void> {
    if (this.child.exitCode === null) {
      const ended = new Promise((r) => this.child.once('exit', r));
      await this.request({ op: 'quit' }, 10_000).catch(() => undefined);
      await Promise.race([ended, sleep(10_000)]);
      if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGKILL');
    }
    this.socket.destroy();
    rmSync(this.home, { recursive: true, force: true });
  }
}

function connect(socketPath: string): Promise<Socket> {
  return new Promise((resolve, reject) => {
    try {
      statSync(socketPath);
    } catch {
      return reject(new Error('no socket yet'));
    }
    const s = createConnection(socketPath);
    s.once('connect', () => resolve(s));
    s.once('error', reject);
  });
}

function readLog(home: string): string {
  try {
    return readFileSync(path.join(home, 'output.log'), 'utf8').slice(-4000);
  } catch {
    return '';
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
