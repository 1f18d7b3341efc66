// Copies a text to the clipboard and remembers the success for two seconds,
// long enough for a "Copied!" confirmation to be read.
import { useCallback, useEffect, useRef, useState } from 'react';

export const COPIED_FEEDBACK_MS = 2_000;

export interface CopyFeedback {
  copied: boolean;
  /** Resolves once the copy is done or has failed; a failure is logged with `failureText`. */
  copy(text: string): Promise<void>;
}

export function useCopyFeedback(failureText: string): CopyFeedback {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const copy = useCallback(
    async (text: string) => {
      try {
        await navigator.clipboard.writeText(text);
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_FEEDBACK_MS);
      } catch (error) {
        console.error(failureText, error);
      }
    },
    [failureText],
  );
  return { copied, copy };
}
