// How a client's profile shows the node debug panel (its own module, so
// that the profile's type reads it without the panel).
export interface DebugPanelOptions {
  /** A dialog opened from the settings (else shown inline in them). */
  modal: boolean;
  /** The chain height with the locale's digit grouping. */
  groupsDigits: boolean;
}
