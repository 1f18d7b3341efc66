// The desktop UI's log: every line goes to the host's desktop-app.log through
// write_client_log. Logging never waits for the host and never fails.
import { hostInvoke as invoke } from '@korvalent/webframe-bridge';

export const LOG_CLIENT = 'desktop-app';

export type LogLevel = 'info' | 'warn' | 'error';

function detailsText(details: unknown): string {
  if (details instanceof Error) {
    return JSON.stringify(`${details.name}: ${details.message}`);
  }
  try {
    const text = JSON.stringify(details);
    if (text !== undefined) return text;
  } catch {
    // Cycles and BigInts have no JSON text; fall through to plain text.
  }
  return JSON.stringify(String(details));
}

// The message alone when the details are absent or false-like, otherwise the
// message, one blank and the JSON text of the details.
export function logText(message: string, details?: unknown): string {
  if (!details) return message;
  return `${message} ${detailsText(details)}`;
}

export function writeLog(level: LogLevel, message: string): Promise<unknown> {
  return invoke('write_client_log', { client: LOG_CLIENT, level, message });
}

export function log(level: LogLevel, message: string, details?: unknown): void {
  let text: string;
  try {
    text = logText(message, details);
  } catch {
    text = message;
  }
  writeLog(level, text).catch(() => {});
}
