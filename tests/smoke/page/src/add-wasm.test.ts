import { describe, expect, it } from "vitest";
import { ADD_WASM, benchPayload } from "./add-wasm";

describe("smoke page assets", () => {
  it("add.wasm instantiates and adds", async () => {
    const { instance } = await WebAssembly.instantiate(ADD_WASM);
    const add = instance.exports.add as (a: number, b: number) => number;
    expect(add(2, 40)).toBe(42);
    expect(add(-1, 1)).toBe(0);
  });

  it("the benchmark payload is 200 KB of text", () => {
    const payload = benchPayload();
    expect(new TextEncoder().encode(payload).length).toBe(200 * 1024);
    expect(payload).toBe(benchPayload());
  });
});
