// The two envelopes that carry encrypted text inside ordinary post bodies,
// and the byte layouts for images and space names:
// - "[ENCRYPTED:v1:" base64(salt 16 | iv 12 | AES-256-GCM ciphertext+tag) "]",
//   the key derived from a shared passphrase with PBKDF2-SHA-256;
// - "[PRIVATE:v1:" base64(iv 12 | ciphertext+tag) "]" under a space's raw key.
// Decryption failures are null results, never exceptions; encryption
// failures throw, so that a caller can never send plaintext by mistake.
import { concatBytes } from '../shared/encoding';

export const ENCRYPTED_PREFIX = '[ENCRYPTED:v1:';
export const PRIVATE_PREFIX = '[PRIVATE:v1:';
export const ENCRYPTED_POST_TITLE = '[Encrypted Post]';
export const PBKDF2_ITERATIONS = 100_000;
const SALT_BYTES = 16;
const IV_BYTES = 12;
const TAG_BYTES = 16;

/** Derives the AES-256-GCM key of a passphrase (the forum passes its worker's derivation). */
export type KeyDeriver = (passphrase: string, salt: Uint8Array) => Promise<CryptoKey>;

export interface EncryptionOptions {
  deriveKey?: KeyDeriver;
  /** The chat's naming: "Channel key" in errors and logs. */
  keyNoun?: 'Space' | 'Channel';
  logger?: { warn(...args: unknown[]): void };
}

type Bytes = Uint8Array<ArrayBuffer>;
const utf8 = new TextEncoder();
const utf8Strict = new TextDecoder('utf-8', { fatal: true });

export function isEncrypted(text: string): boolean {
  return typeof text === 'string' && text.startsWith(ENCRYPTED_PREFIX);
}

export function isPrivateEncrypted(text: string): boolean {
  return typeof text === 'string' && text.startsWith(PRIVATE_PREFIX);
}

const CHUNK = 0x8000;

/** Standard base64; converts in chunks so that large images do not exhaust the stack. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** Strict standard base64 (with "=" fill); throws on anything else. */
export function base64ToBytes(text: string): Bytes {
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) throw new Error('Invalid base64');
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}


/** PBKDF2-SHA-256, 100,000 iterations, as a non-extractable AES-GCM key. */
export async function derivePassphraseKey(passphrase: string, salt: Uint8Array, extractable = false): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey('raw', utf8.encode(passphrase), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as Bytes, iterations: PBKDF2_ITERATIONS },
    material,
    { name: 'AES-GCM', length: 256 },
    extractable,
    ['encrypt', 'decrypt'],
  );
}

async function seal(key: CryptoKey, iv: Bytes, plain: Uint8Array): Promise<Bytes> {
  return new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plain as Bytes));
}

async function open(key: CryptoKey, iv: Uint8Array, sealed: Uint8Array): Promise<Bytes> {
  return new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv: iv as Bytes }, key, sealed as Bytes));
}

const random = (n: number) => crypto.getRandomValues(new Uint8Array(n));

async function passphraseSeal(plain: Uint8Array, passphrase: string, options: EncryptionOptions): Promise<Bytes> {
  const salt = random(SALT_BYTES);
  const iv = random(IV_BYTES);
  const key = await (options.deriveKey ?? derivePassphraseKey)(passphrase, salt);
  return concatBytes(salt, iv, await seal(key, iv, plain));
}

async function passphraseOpen(payload: Uint8Array, passphrase: string, options: EncryptionOptions): Promise<Bytes> {
  const key = await (options.deriveKey ?? derivePassphraseKey)(passphrase, payload.slice(0, SALT_BYTES));
  return open(key, payload.subarray(SALT_BYTES, SALT_BYTES + IV_BYTES), payload.subarray(SALT_BYTES + IV_BYTES));
}

/** The payload between a prefix and the first "]", and what follows it; null when not an envelope. */
function splitEnvelope(text: string, prefix: string): { payload: string; rest: string } | null {
  if (typeof text !== 'string' || !text.startsWith(prefix)) return null;
  const end = text.indexOf(']', prefix.length);
  if (end < 0) return null;
  return { payload: text.slice(prefix.length, end), rest: text.slice(end + 1) };
}

/**
 * A text that begins as a passphrase envelope but cannot be one: no closing
 * "]", a payload that is not base64, or too short to hold salt, vector and
 * tag. No passphrase opens it, so a view says it is damaged rather than
 * that the passphrase is wrong.
 */
export function isDamagedEnvelope(text: string): boolean {
  if (!isEncrypted(text)) return false;
  const parts = splitEnvelope(text, ENCRYPTED_PREFIX);
  if (!parts) return true;
  try {
    return base64ToBytes(parts.payload).length < SALT_BYTES + IV_BYTES + TAG_BYTES;
  } catch {
    return true;
  }
}

export async function encryptContent(plaintext: string, passphrase: string, options: EncryptionOptions = {}): Promise<string> {
  return `${ENCRYPTED_PREFIX}${bytesToBase64(await passphraseSeal(utf8.encode(plaintext), passphrase, options))}]`;
}

export async function decryptContent(text: string, passphrase: string, options: EncryptionOptions = {}): Promise<string | null> {
  const parts = splitEnvelope(text, ENCRYPTED_PREFIX);
  if (!parts) return null;
  try {
    const payload = base64ToBytes(parts.payload);
    if (payload.length < SALT_BYTES + IV_BYTES + 1) return null;
    return utf8Strict.decode(await passphraseOpen(payload, passphrase, options)) + parts.rest;
  } catch (error) {
    (options.logger ?? console).warn('[Encryption] Decryption failed:', error instanceof Error ? error.name : 'error');
    return null;
  }
}

export async function encryptPost(
  title: string,
  body: string,
  passphrase: string,
  options: EncryptionOptions = {},
): Promise<{ title: string; body: string }> {
  return { title: ENCRYPTED_POST_TITLE, body: await encryptContent(JSON.stringify({ title, body }), passphrase, options) };
}

export async function decryptPost(
  body: string,
  passphrase: string,
  options: EncryptionOptions = {},
): Promise<{ title: string; body: string } | null> {
  const plain = await decryptContent(body, passphrase, options);
  if (plain === null) return null;
  try {
    const parsed: unknown = JSON.parse(plain);
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) && 'title' in parsed && 'body' in parsed) {
      const p = parsed as { title: unknown; body: unknown };
      return { title: String(p.title), body: String(p.body) };
    }
  } catch {
    // The older form: title and body separated by the first blank line.
  }
  const split = plain.indexOf('\n\n');
  return split < 0 ? { title: '', body: plain } : { title: plain.slice(0, split), body: plain.slice(split + 2) };
}

const PASSPHRASE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789';

// Bytes at or above the last whole multiple of the alphabet's size are
// drawn again: taking them modulo the size would favour the first letters.
const PASSPHRASE_BYTE_LIMIT = 256 - (256 % PASSPHRASE_ALPHABET.length);

export function generatePassphrase(length = 16): string {
  let out = '';
  while (out.length < length) {
    for (const b of random(2 * (length - out.length))) {
      if (b < PASSPHRASE_BYTE_LIMIT && out.length < length) out += PASSPHRASE_ALPHABET[b % PASSPHRASE_ALPHABET.length];
    }
  }
  return out;
}

export async function encryptMedia(bytes: Uint8Array, passphrase: string, options: EncryptionOptions = {}): Promise<Uint8Array> {
  return passphraseSeal(bytes, passphrase, options);
}

export async function decryptMedia(bytes: Uint8Array, passphrase: string, options: EncryptionOptions = {}): Promise<Uint8Array | null> {
  const log = options.logger ?? console;
  if (bytes.length < SALT_BYTES + IV_BYTES + 1) {
    log.warn('[Encryption] Encrypted media too short');
    return null;
  }
  try {
    return await passphraseOpen(bytes, passphrase, options);
  } catch (error) {
    log.warn('[Encryption] Media decryption failed:', error instanceof Error ? error.name : 'error');
    return null;
  }
}

function importSpaceKey(key: Uint8Array, noun: string): Promise<CryptoKey> {
  if (key.length !== 32) throw new Error(`${noun} key must be 32 bytes`);
  return crypto.subtle.importKey('raw', key as Bytes, 'AES-GCM', false, ['encrypt', 'decrypt']);
}

export async function encryptWithSpaceKey(plaintext: string, key: Uint8Array, options: EncryptionOptions = {}): Promise<string> {
  const aes = await importSpaceKey(key, options.keyNoun ?? 'Space');
  const iv = random(IV_BYTES);
  return `${PRIVATE_PREFIX}${bytesToBase64(concatBytes(iv, await seal(aes, iv, utf8.encode(plaintext))))}]`;
}

export async function decryptWithSpaceKey(text: string, key: Uint8Array, options: EncryptionOptions = {}): Promise<string | null> {
  const parts = splitEnvelope(text, PRIVATE_PREFIX);
  if (!parts) return null;
  try {
    const aes = await importSpaceKey(key, options.keyNoun ?? 'Space');
    const payload = base64ToBytes(parts.payload);
    if (payload.length < IV_BYTES + 1) return null;
    return utf8Strict.decode(await open(aes, payload.subarray(0, IV_BYTES), payload.subarray(IV_BYTES)));
  } catch (error) {
    const what = options.keyNoun === 'Channel' ? 'Private channel' : 'Private space';
    (options.logger ?? console).warn(`[Encryption] ${what} decryption failed:`, error instanceof Error ? error.name : 'error');
    return null;
  }
}

export async function encryptSpaceName(name: string, key: Uint8Array): Promise<Uint8Array> {
  const aes = await importSpaceKey(key, 'Space');
  const iv = random(IV_BYTES);
  return concatBytes(iv, await seal(aes, iv, utf8.encode(name)));
}

export async function decryptSpaceName(bytes: Uint8Array, key: Uint8Array, options: EncryptionOptions = {}): Promise<string | null> {
  try {
    const aes = await importSpaceKey(key, 'Space');
    if (bytes.length < IV_BYTES + TAG_BYTES) return null;
    return utf8Strict.decode(await open(aes, bytes.subarray(0, IV_BYTES), bytes.subarray(IV_BYTES)));
  } catch (error) {
    (options.logger ?? console).warn('[Encryption] Space name decryption failed:', error instanceof Error ? error.name : 'error');
    return null;
  }
}

/** The chat's names for the space-key pair. */
export const encryptWithChannelKey = (plaintext: string, key: Uint8Array) =>
  encryptWithSpaceKey(plaintext, key, { keyNoun: 'Channel' });
export const decryptWithChannelKey = (text: string, key: Uint8Array) => decryptWithSpaceKey(text, key, { keyNoun: 'Channel' });

/**
 * Opens a space-key envelope with the first of `keys` that opens it: the
 * current key, then the ones a rotation superseded. Null when none does.
 */
export async function decryptWithSpaceKeys(text: string, keys: readonly Uint8Array[], options: EncryptionOptions = {}): Promise<string | null> {
  const quiet: EncryptionOptions = { ...options, logger: { warn() {} } };
  for (const key of keys) {
    const plain = await decryptWithSpaceKey(text, key, quiet);
    if (plain !== null) return plain;
  }
  if (keys.length > 0) (options.logger ?? console).warn(`[Encryption] ${options.keyNoun === 'Channel' ? 'Private channel' : 'Private space'} decryption failed: no held key opens it`);
  return null;
}

/** A name sealed under any of `keys` (see decryptWithSpaceKeys). */
export async function decryptSpaceNameWithKeys(bytes: Uint8Array, keys: readonly Uint8Array[]): Promise<string | null> {
  const quiet: EncryptionOptions = { logger: { warn() {} } };
  for (const key of keys) {
    const name = await decryptSpaceName(bytes, key, quiet);
    if (name !== null) return name;
  }
  return null;
}

/** The image bytes sealed under a space key: initialisation vector (12) | AES-256-GCM ciphertext with tag. */
export async function encryptMediaWithSpaceKey(bytes: Uint8Array, key: Uint8Array): Promise<Uint8Array> {
  const aes = await importSpaceKey(key, 'Space');
  const iv = random(IV_BYTES);
  return concatBytes(iv, await seal(aes, iv, bytes));
}

/** Opens image bytes sealed under any of `keys`; null when none opens them. */
export async function decryptMediaWithSpaceKeys(bytes: Uint8Array, keys: readonly Uint8Array[]): Promise<Uint8Array | null> {
  if (bytes.length < IV_BYTES + TAG_BYTES) return null;
  for (const key of keys) {
    try {
      const aes = await importSpaceKey(key, 'Space');
      return await open(aes, bytes.subarray(0, IV_BYTES), bytes.subarray(IV_BYTES));
    } catch {
      // The next key, or none.
    }
  }
  return null;
}

/** A stored private post reads back as "\n\n" + envelope: drop up to the first blank line. */
export function stripTitleSeparator(body: string): string {
  const at = body.indexOf('\n\n');
  return at < 0 ? body : body.slice(at + 2);
}
