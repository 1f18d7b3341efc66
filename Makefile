# The two entry points. Both set up what is missing first.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run demo test build setup configure bench

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@bash scripts/run-tests $(BUILD_DIR)

run: build
	@bash scripts/run-suite $(BUILD_DIR)

# `make run` on a seeded regtest network of its own (scripts/run-demo).
demo: build
	@bash scripts/run-demo $(BUILD_DIR)

bench: build
	@cmake --build $(BUILD_DIR) --target benches
	@bash scripts/bench $(BUILD_DIR)
