# Sources of the node's core (everything but the Beast server and main),
# shared by the main build and the separately configured fuzz build.
set(DEVNODE_CORE_SOURCES
  src/encoding.cpp
  src/network.cpp
  src/files.cpp
  src/identity_file.cpp
  src/store.cpp
  src/events.cpp
  src/cli.cpp
  src/verify/address.cpp
  src/verify/signature.cpp
  src/verify/action_pow.cpp
  src/verify/puzzles.cpp
  src/rpc/json_rpc.cpp
  src/rpc/auth.cpp
  src/rpc/service.cpp
  src/rpc/node_methods.cpp
  src/rpc/identity_methods.cpp
  src/rpc/regtest_methods.cpp)
