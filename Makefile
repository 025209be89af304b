# SPDX-License-Identifier: MIT
# The front door. `make test` is what CI runs.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
TEST_PRESETS := debug release tsan asan

.PHONY: test deps bench run install clean $(addprefix test-,$(TEST_PRESETS))

test: deps $(addprefix test-,$(TEST_PRESETS))

deps:
	scripts/install-deps native qt gui

# Every test of one preset: configure, build everything, run. (A static pattern rule: make
# never looks for implicit rules for phony targets.)
$(addprefix test-,$(TEST_PRESETS)): test-%:
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

# Builds the program and opens its window.
run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quorlin
	build/release/src/quorlin

# Installs the program, its desktop entry, icons, metainfo and man page (PREFIX=/usr/local by
# default).
install:
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(or $(PREFIX),/usr/local) >/dev/null
	cmake --build --preset release -j $(JOBS) --target quorlin quorlin_docs
	cmake --install build/release

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	scripts/run-benchmarks build/release $(BENCH_MORE_RESULTS)

# Further stages (the Windows build, the packages) bring their own targets.
-include mk/*.mk

clean:
	rm -rf build
