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

# CI: warnings are errors, and no debug information (nobody debugs that tree,
# and it costs a third of the compile).
CI_FLAGS = -DZR_WERROR=ON '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG' '-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG'

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(if $(CI),$(CI_FLAGS)) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure --timeout 600

# The window alone (and the sample's stand-in NeoForge installer), no tests.
program: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ziduravadurer-setup zr_neoforge_standin

run: program
	./tools/run-sample $(BUILD_DIR)
