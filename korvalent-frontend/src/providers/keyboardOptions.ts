// What a client's profile says of its keyboard shortcuts (its own module,
// so that the profile's type reads it without the provider).
export interface KeyboardClientOptions {
  /** What one row is called in the help dialog. */
  item: string;
  /** Whether "e" engages with the selected row. */
  engage: boolean;
  /** "n": the compose page's path, or null to open the page's own new-thread form. */
  composePath: string | null;
}
