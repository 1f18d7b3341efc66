# The WebAssembly module: the core's sources and the export layer compiled
# with emscripten into an ES module (korvalent_wasm.mjs) and its
# korvalent_wasm.wasm, both in <build>/korvalent-wasm/pkg.
#
# Emscripten keeps its system libraries in a cache. Debian's package ships
# that cache with every library this module links already built, read-only:
# the build uses it frozen, so no build ever compiles the C and C++ standard
# libraries again (a frozen cache that lacks a library fails the build
# rather than building it). Without such a cache the build keeps its own in
# the build tree, which the first run fills from the sources that come with
# emscripten (no network).
find_program(KORVALENT_EMXX em++)
if(NOT KORVALENT_EMXX)
  message(FATAL_ERROR "em++ not found: install Debian's emscripten (scripts/setup)")
endif()

set(KORVALENT_WASM_PKG ${CMAKE_CURRENT_BINARY_DIR}/pkg CACHE INTERNAL "built module folder")
set(wasm_system_cache /usr/share/emscripten/cache)
if(EXISTS ${wasm_system_cache}/sysroot/lib/wasm32-emscripten/libc.a
   AND EXISTS ${wasm_system_cache}/sysroot/lib/wasm32-emscripten/libc++-noexcept.a)
  set(wasm_cache ${wasm_system_cache})
  set(wasm_frozen 1)
else()
  set(wasm_cache ${CMAKE_CURRENT_BINARY_DIR}/em-cache)
  set(wasm_frozen "")
  file(MAKE_DIRECTORY ${wasm_cache})
endif()
set(wasm_js ${KORVALENT_WASM_PKG}/korvalent_wasm.mjs)
set(wasm_bin ${KORVALENT_WASM_PKG}/korvalent_wasm.wasm)

set(wasm_sources ${KORVALENT_CORE_SOURCES} src/wasm_exports.cpp)
list(TRANSFORM wasm_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
file(GLOB wasm_headers CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/include/korvalent/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)

set(wasm_flags
  -std=c++20 -O3 -fno-exceptions -Wall -Wextra -Wpedantic -Werror
  -I${CMAKE_CURRENT_SOURCE_DIR}/include
  -sENVIRONMENT=web
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createKorvalentWasm
  -sWASM_BIGINT=1
  -sALLOW_MEMORY_GROWTH=1
  -sDYNAMIC_EXECUTION=0
  -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=_malloc,_free)

add_custom_command(
  OUTPUT ${wasm_js} ${wasm_bin}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVALENT_WASM_PKG}
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs EM_CACHE=${wasm_cache}
          EM_FROZEN_CACHE=${wasm_frozen} ${KORVALENT_EMXX} ${wasm_flags} ${wasm_sources} -o ${wasm_js}
  DEPENDS ${wasm_sources} ${wasm_headers} ${CMAKE_CURRENT_SOURCE_DIR}/wasm.cmake
  COMMENT "Building the WebAssembly module korvalent_wasm"
  VERBATIM)
add_custom_target(korvalent_wasm ALL DEPENDS ${wasm_js} ${wasm_bin})

# `make bench` runs every program in <build>/bench; this one runs the
# side-by-side comparison (native, libsodium, the module in Node and in
# Chromium, @noble) through bench/run-bench.mjs.
find_program(KORVALENT_NODE node)
if(KORVALENT_NODE)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/bench_korvalent_wasm
    CONTENT "#!/bin/sh\nexec \"${KORVALENT_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/bench/run-bench.mjs\" \"${CMAKE_BINARY_DIR}\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  # Time and attempts of the feed's batched identity miner at 16 and 20 bits.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/bench_batched_identity_pow
    CONTENT "#!/bin/sh\nexec \"${KORVALENT_NODE}\" \"${CMAKE_CURRENT_SOURCE_DIR}/bench/run-batched-pow.mjs\" \"${CMAKE_BINARY_DIR}\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
endif()
