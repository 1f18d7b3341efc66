import { defineConfig, type Plugin } from "vite";
import { ADD_WASM, benchPayload } from "./src/add-wasm.ts";

// Generated files rather than committed binaries: the wasm module the page
// instantiates, the 200 KB script the benchmark fetches and a 1 MiB text.
function smokeAssets(): Plugin {
  return {
    name: "smoke-assets",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "add.wasm", source: ADD_WASM });
      this.emitFile({ type: "asset", fileName: "bench/payload.js", source: benchPayload() });
      // Big enough that the scheme handler decodes it off the UI thread.
      this.emitFile({ type: "asset", fileName: "large.txt", source: benchPayload(1024 * 1024) });
    },
  };
}

export default defineConfig({
  plugins: [smokeAssets()],
  build: { target: "es2022", modulePreload: false },
});
