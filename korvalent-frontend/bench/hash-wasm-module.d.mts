export function hashWasmArgon2Module(): { base64: string; hash: string; version: string };
