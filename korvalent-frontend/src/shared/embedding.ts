// Where the client runs: in the shell's frame, or as a top document.

/** True when the client's window is not the top window (or that cannot be told). */
export function isEmbedded(): boolean {
  try {
    return window.self !== window.top;
  } catch {
    return true;
  }
}

/**
 * The origins a client accepts window messages from and addresses its own
 * posts to: by default only its own, which is the shell page's origin.
 */
export function getAllowedParentOrigins(configured?: readonly string[]): readonly string[] {
  if (configured && configured.length > 0) return configured;
  return [window.location.origin];
}

export function isAllowedParentOrigin(origin: string, configured?: readonly string[]): boolean {
  return getAllowedParentOrigins(configured).includes(origin);
}

/**
 * The allowed origin to address the parent with: the parent's actual origin
 * when the engine reports it and it is allowed, else the first allowed one.
 * Never the wildcard.
 */
export function parentTargetOrigin(configured?: readonly string[]): string {
  const allowed = getAllowedParentOrigins(configured);
  const ancestors = window.location.ancestorOrigins;
  const parent = ancestors && ancestors.length > 0 ? ancestors[0] : undefined;
  if (parent !== undefined && allowed.includes(parent)) return parent;
  return allowed[0] ?? window.location.origin;
}
