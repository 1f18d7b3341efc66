# Building web packages and embedding built folders into programs.
#
# korvalent_web_package(<name> DIR <package folder> OUT <output folder>
#                       [DEPENDS <targets or files> ...] [ENV <VAR=value> ...]
#                       [TYPE_CHECKED_BY <target>])
#   A target <name> that runs the package's Vite build from the repository
#   root as
#     npm run build --workspace <DIR relative to the root> -- --outDir <OUT> --emptyOutDir
#   so a package's "build" script must END with `vite build` (for example
#   "vite build" or "tsc -b && vite build"); the output folder comes from the
#   command line and vite.config.* must not set it. OUT (relative: to the
#   current build folder) must lie in the build folder: it is emptied on every
#   build, so files of an earlier build never reach a table. DIR must be a
#   workspace listed in the root package.json. The build re-runs when a
#   file under src/ or public/ (its own, the shared runtime's or the command
#   bridge's), index.html, package.json, tsconfig*.json or
#   vite.config.* of the package changes, or one of DEPENDS (a file, or a
#   target made by this function, defined before this call: its stamp counts).
#   ENV sets variables for the build's process (a client's vite.config reads
#   where the WebAssembly core lies, or the lowered difficulty of a test
#   build); two targets may build one package with different ENV into two
#   output folders. The target's stamp file is its property
#   KORVALENT_WEB_STAMP, the output folder its property KORVALENT_WEB_OUT.
#   TYPE_CHECKED_BY names another target of this function that builds the
#   same package and so runs its type check: this build then runs Vite alone
#   (the last step of the package's "build" script, from its folder, as npm
#   runs it) and waits for that target. A type check looks at the sources
#   only, so a second build with other ENV would repeat it for nothing.
#
# korvalent_embed_assets(<library target> SYMBOL <c++ identifier>
#                        LAYERS <folder>=<key prefix> ... [DEPENDS <targets or files> ...])
#   Runs asset-pack at build time and makes a static library <library target>
#   holding the generated table `extern const webframe::AssetTableData <SYMBOL>;`
#   (global namespace), linked to webframe_assets. Programs include
#   "<SYMBOL>.h" and pass webframe::AssetTable(&<SYMBOL>). Relative layer
#   folders are taken from the current source folder; each key prefix begins
#   and ends with "/". The table is regenerated when a file in a layer folder
#   changes, appears or disappears (asset-pack writes a dependency file), and
#   when one of DEPENDS changes; name the korvalent_web_package target whose
#   OUT is a layer folder, so that the web build runs first and its stamp
#   triggers the packer.

find_program(KORVALENT_NPM npm)

# A web build (type check and bundle) holds several hundred megabytes for a
# minute; a dozen at once beside the compilers exhaust a small machine's
# memory. They share a pool of half the cores (at least two).
cmake_host_system_information(RESULT _korvalent_cores QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR _korvalent_web_jobs "${_korvalent_cores} / 2")
if(_korvalent_web_jobs LESS 2)
  set(_korvalent_web_jobs 2)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS korvalent_web=${_korvalent_web_jobs})

# Expands DEPENDS items into what add_custom_command needs: targets stay (for
# the build order) and web-package targets add their stamp (for re-running).
function(_korvalent_resolve_depends out_var)
  set(result)
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      list(APPEND result ${dep})
      get_target_property(stamp ${dep} KORVALENT_WEB_STAMP)
      if(stamp)
        list(APPEND result ${stamp})
      endif()
    else()
      get_filename_component(dep_abs "${dep}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND result ${dep_abs})
    endif()
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

function(korvalent_web_package name)
  cmake_parse_arguments(W "" "DIR;OUT;TYPE_CHECKED_BY" "DEPENDS;ENV" ${ARGN})
  if(NOT W_DIR OR NOT W_OUT)
    message(FATAL_ERROR "korvalent_web_package(${name}): DIR and OUT are required")
  endif()
  if(NOT KORVALENT_NPM)
    message(FATAL_ERROR "korvalent_web_package(${name}): npm not found (run scripts/setup)")
  endif()
  get_filename_component(dir "${W_DIR}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(out "${W_OUT}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  file(RELATIVE_PATH workspace ${CMAKE_SOURCE_DIR} ${dir})
  # Vite empties OUT on every build; a folder of the source tree would be lost.
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${out}" NORMALIZE out_in_build)
  if(NOT out_in_build)
    message(FATAL_ERROR "korvalent_web_package(${name}): OUT must lie in the build folder, got ${out}")
  endif()

  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false
    ${dir}/src/* ${dir}/public/*)
  # Every package may bundle the shared client runtime's modules and the
  # command bridge's typed invoke.
  file(GLOB_RECURSE runtime_inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false
    ${CMAKE_SOURCE_DIR}/korvalent-frontend/src/* ${CMAKE_SOURCE_DIR}/korvalent-frontend/vite/*
    ${CMAKE_SOURCE_DIR}/webframe/bridge/src/*)
  list(FILTER runtime_inputs EXCLUDE REGEX "\\.test\\.tsx?$")
  file(GLOB top_inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false
    ${dir}/index.html ${dir}/package.json ${dir}/tsconfig*.json ${dir}/vite.config.*)
  if(W_TYPE_CHECKED_BY)
    get_target_property(checked_dir ${W_TYPE_CHECKED_BY} KORVALENT_WEB_DIR)
    if(NOT checked_dir STREQUAL dir)
      message(FATAL_ERROR "korvalent_web_package(${name}): TYPE_CHECKED_BY ${W_TYPE_CHECKED_BY} does not build ${W_DIR}")
    endif()
    list(APPEND W_DEPENDS ${W_TYPE_CHECKED_BY})
    set(build_command ${CMAKE_SOURCE_DIR}/node_modules/.bin/vite build)
    set(build_dir ${dir})
  else()
    set(build_command ${KORVALENT_NPM} run build --workspace ${workspace} --)
    set(build_dir ${CMAKE_SOURCE_DIR})
  endif()
  _korvalent_resolve_depends(deps ${W_DEPENDS})

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env ${W_ENV} ${build_command} --outDir ${out} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${build_dir}
    DEPENDS ${inputs} ${runtime_inputs} ${top_inputs} ${deps}
    COMMENT "Building web package ${workspace}"
    JOB_POOL korvalent_web
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${stamp})
  set_target_properties(${name} PROPERTIES KORVALENT_WEB_STAMP ${stamp} KORVALENT_WEB_OUT ${out}
    KORVALENT_WEB_DIR ${dir})
endfunction()

function(korvalent_embed_assets target)
  cmake_parse_arguments(E "" "SYMBOL" "LAYERS;DEPENDS" ${ARGN})
  if(NOT E_SYMBOL OR NOT E_LAYERS)
    message(FATAL_ERROR "korvalent_embed_assets(${target}): SYMBOL and LAYERS are required")
  endif()
  set(layer_args)
  foreach(layer IN LISTS E_LAYERS)
    # The prefix follows the last "=", as asset-pack reads it.
    string(FIND "${layer}" "=" eq REVERSE)
    if(eq LESS 1)
      message(FATAL_ERROR "korvalent_embed_assets(${target}): layer \"${layer}\" is not <folder>=<prefix>")
    endif()
    string(SUBSTRING "${layer}" 0 ${eq} folder)
    math(EXPR prefix_at "${eq} + 1")
    string(SUBSTRING "${layer}" ${prefix_at} -1 prefix)
    get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND layer_args --layer "${folder}=${prefix}")
  endforeach()
  _korvalent_resolve_depends(deps ${E_DEPENDS})

  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-generated)
  set(source ${gen_dir}/${E_SYMBOL}.cpp)
  set(header ${gen_dir}/${E_SYMBOL}.h)
  set(depfile ${gen_dir}/${E_SYMBOL}.d)
  file(MAKE_DIRECTORY ${gen_dir})
  add_custom_command(
    OUTPUT ${source} ${header}
    COMMAND asset-pack --out ${source} --symbol ${E_SYMBOL} ${layer_args} --depfile ${depfile}
    DEPENDS asset-pack ${deps}
    DEPFILE ${depfile}
    COMMENT "Packing assets into ${target}"
    VERBATIM)
  add_library(${target} STATIC ${source} ${header})
  target_include_directories(${target} PUBLIC ${gen_dir})
  target_link_libraries(${target} PUBLIC webframe_assets)
  korvalent_warnings(${target})
  # The streams are string literals far beyond the 64 KiB that ISO C++
  # compilers must accept; g++ takes them.
  target_compile_options(${target} PRIVATE -Wno-overlength-strings)
endfunction()
