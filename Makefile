# SPDX-License-Identifier: MIT
# The front door. `make test` is what CI runs.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
TEST_PRESETS := debug release tsan asan

.PHONY: test deps bench run install clean $(addprefix test-,$(TEST_PRESETS))

test: deps $(addprefix test-,$(TEST_PRESETS))

deps:
	scripts/install-deps native test qt gui

# Every test of one preset: configure, build everything, run. (A static pattern rule: make
# never looks for implicit rules for phony targets.)
$(addprefix test-,$(TEST_PRESETS)): test-%: deps
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

# Builds the program as it ships (no tests, so only what the program needs is installed) and
# opens its window.
run:
	scripts/install-deps native qt
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS) --target quorlin
	build/package/src/quorlin

# Installs that program, its desktop entry, icons, metainfo and man page (PREFIX=/usr/local by
# default).
install:
	scripts/install-deps native qt
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS) --target quorlin_staged quorlin_docs
	cmake --install build/package --prefix $(or $(PREFIX),/usr/local)

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	scripts/run-benchmarks build/release $(BENCH_MORE_RESULTS)

# Further stages (the Windows build, the packages) bring their own targets.
-include mk/*.mk

clean:
	rm -rf build
