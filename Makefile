# The two set-up commands of the README.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test deps configure build program

# make run and make program install only what the program needs; the test
# packages (a Chromium, servers, better-sqlite3's native build) come with make test.
DEPS_FLAGS =
run program: DEPS_FLAGS = --program

deps:
	./tools/install-deps $(DEPS_FLAGS)

# CI builds one Linux tree and runs every suite in it: clang 16 with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzers' coverage, so
# the tests run under the sanitizers and the fuzzers come from the same build;
# warnings are errors, and line tables are the only debug information (for the
# sanitizers' reports). g++ builds every portable source in CI's Windows lane.
# Both CI trees compile in unity batches: a cold build then parses the shared
# headers (gtest, json, fmt, the standard library) once per batch, not once per
# source. A source's includes are still its own: clang-tidy-changed compiles
# every changed source alone.
CI_FLAGS = -DZR_WERROR=ON -DZR_SANITIZE=ON -DZR_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  '-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only' '-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only'
# How many tests run at once. Most of them wait on servers, child programs
# and the browser, but Vitest's workers must start within 60 s, which more
# tests than cores on a loaded machine did not leave them.
TEST_JOBS ?= $(JOBS)

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(if $(CI),$(CI_FLAGS)) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) -j $(TEST_JOBS) --output-on-failure --timeout 600

# The window alone (and the sample's stand-in NeoForge installer), no tests.
program: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ziduravadurer-setup zr_neoforge_standin

run: program
	./tools/run-sample $(BUILD_DIR)
