# The front door. `make test` is what CI runs.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
TEST_PRESETS := debug release tsan asan

.PHONY: test deps bench run clean $(addprefix test-,$(TEST_PRESETS))

test: deps $(addprefix test-,$(TEST_PRESETS))

deps:
	scripts/install-deps native qt gui

# Every test of one preset: configure, build everything, run.
test-%:
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	scripts/run-benchmarks build/release

# Further stages (the Windows build) bring their own targets.
-include mk/*.mk

clean:
	rm -rf build
