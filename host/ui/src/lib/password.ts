// What the desktop UI checks of a password before the host hands it to the
// node, and the host's word for a password the node refused.

/** The host hands the node at most this many characters (it refuses more). */
export const MAX_PASSWORD_CHARS = 1024;
export const PASSWORD_TOO_LONG = 'Password is too long: use at most 1024 characters.';
/** start_node's text when the node refused the password. */
export const INCORRECT_PASSWORD = 'Incorrect password. Please try again.';

/** Characters as the host counts them: code points. */
export function passwordTooLong(password: string): boolean {
  if (password.length <= MAX_PASSWORD_CHARS) return false;
  return [...password].length > MAX_PASSWORD_CHARS;
}
