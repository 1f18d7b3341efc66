// A hand-assembled WebAssembly module exporting add(i32, i32) -> i32.
export const ADD_WASM = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // magic, version 1
  0x01, 0x07, 0x01, 0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7f, // type 0: (i32, i32) -> i32
  0x03, 0x02, 0x01, 0x00, // function 0 has type 0
  0x07, 0x07, 0x01, 0x03, 0x61, 0x64, 0x64, 0x00, 0x00, // export "add" = function 0
  0x0a, 0x09, 0x01, 0x07, 0x00, 0x20, 0x00, 0x20, 0x01, 0x6a, 0x0b, // local.get 0, local.get 1, i32.add
]);

// A script of exactly `bytes` bytes that compresses about as well as real
// code, for the asset benchmark.
export function benchPayload(bytes = 200 * 1024): string {
  const words = ["const", "value", "return", "function", "await", "export", "items", "length", "result", "index"];
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  let out = "";
  let n = 0;
  while (out.length < bytes) {
    const w = words[next() % words.length];
    out += `export const ${w}${n++} = ${next() % 100000} + "${w}-${next().toString(36)}";\n`;
  }
  return out.slice(0, bytes - 1) + "\n";
}
