# Our own targets build with warnings as errors; third-party headers are
# included as system headers so their warnings never stop the build.
function(korvalent_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
endfunction()

# Test code (test programs and the libraries only tests and benchmarks
# drive them with) builds at -O1: at -O2 it took over half the processor
# time of a fresh build, and nothing in it is measured. What the tests run
# (the libraries, programs and pages under test) keeps the build type's
# optimisation.
function(korvalent_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# A GoogleTest executable beside the code it tests, registered with CTest.
# Tests that would otherwise contend with the tests running beside them run
# through scripts/isolate:
#   WINDOW       they open windows: each on an X display of its own, so
#                window tests run in parallel with everything else and a
#                screenshot shows only that test's windows.
#   OWN_NETWORK  they use fixed ports (a host starts its node on the
#                network's default ports): each in a network of its own.
function(korvalent_test name)
  cmake_parse_arguments(T "WINDOW;OWN_NETWORK" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  korvalent_warnings(${name})
  korvalent_test_code(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(isolate)
  if(T_WINDOW)
    list(APPEND isolate --display)
  endif()
  if(T_OWN_NETWORK)
    list(APPEND isolate --network)
  endif()
  if(isolate)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/isolate;${isolate};--")
  endif()
  # Window tests take seconds where most take milliseconds: without the
  # timings of an earlier run CTest starts the costly ones first.
  set(cost)
  if(T_WINDOW AND NOT "COST" IN_LIST T_PROPERTIES)
    set(cost COST 30)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${T_PROPERTIES} ${cost})
endfunction()

# A benchmark program in build/bench/, never registered as a test. Built by
# the target `benches` (`make bench` builds it, then runs them), not by the
# default build: compiled optimised they took a sixth of a fresh build, and
# `make test` runs none of them.
function(korvalent_bench_target name)
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(benches ${name})
endfunction()

function(korvalent_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  korvalent_warnings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  korvalent_bench_target(${name})
endfunction()

# For targets compiled as unity builds whose files define coroutines.
# A unity unit includes the target's .cpp files, so GCC takes them for
# headers and applies a check meant for headers: a class there must not hold
# a member whose type has no linkage or lies in an anonymous namespace,
# since every file including the header would define a different class
# under one name. GCC 12 makes a class of each coroutine's frame, whose
# fields include the temporaries of its co_await expressions - a completion
# lambda handed to Asio has no linkage - and so warns on every such
# coroutine in a unit. A file of a unit is included once, into that unit
# alone, so what the check guards against cannot happen there; the check
# stays on for every file compiled on its own and every other target.
set(KORVALENT_UNITY_COROUTINE_FLAGS -Wno-subobject-linkage)
