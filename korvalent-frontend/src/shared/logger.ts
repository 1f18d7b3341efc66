// The client logger: console lines prefixed with the client's name and, in
// the shell's frame, each entry posted to the shell page as "KORVALENT_LOG".
// Callers must not pass credentials, seeds, signatures or request
// parameters: the logger forwards what it is given.
import { isEmbedded, parentTargetOrigin } from './embedding';

export type LogLevel = 'debug' | 'info' | 'warn' | 'error';

export interface Logger {
  debug(...args: unknown[]): void;
  info(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
  log(level: LogLevel, ...args: unknown[]): void;
}

export interface LogMessage {
  type: 'KORVALENT_LOG';
  level: LogLevel;
  message: string;
  client: string;
}

export interface LoggerOptions {
  /** The client's ALLOWED_PARENT_ORIGINS (default: its own origin). */
  allowedParentOrigins?: readonly string[];
}

function formatArgument(arg: unknown): string {
  if (arg instanceof Error) return `${arg.message}\n${arg.stack ?? ''}`;
  if (typeof arg === 'object' && arg !== null) {
    try {
      const json = JSON.stringify(arg);
      if (json !== undefined) return json;
    } catch {
      // Cycles, BigInt: fall back to the plain form.
    }
    return String(arg);
  }
  return String(arg);
}

/** The text of a log entry as the shell page receives it. */
export function formatLogMessage(args: readonly unknown[]): string {
  return args.map(formatArgument).join(' ');
}

function consoleFor(level: LogLevel): (...args: unknown[]) => void {
  switch (level) {
    case 'debug':
      return console.debug;
    case 'info':
      return console.info;
    case 'warn':
      return console.warn;
    default:
      return console.error;
  }
}

/** A logger for "forum-client", "feed-client", "wiki-client". */
export function createLogger(client: string, options: LoggerOptions = {}): Logger {
  const log = (level: LogLevel, ...args: unknown[]): void => {
    consoleFor(level).call(console, `[${client}]`, ...args);
    if (!isEmbedded()) return;
    try {
      const message: LogMessage = { type: 'KORVALENT_LOG', level, message: formatLogMessage(args), client };
      window.parent.postMessage(message, parentTargetOrigin(options.allowedParentOrigins));
    } catch {
      // The console line stands; the shell page's copy is a convenience.
    }
  };
  return {
    debug: (...args) => log('debug', ...args),
    info: (...args) => log('info', ...args),
    warn: (...args) => log('warn', ...args),
    error: (...args) => log('error', ...args),
    log,
  };
}
