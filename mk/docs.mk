# SPDX-License-Identifier: MIT
# The pictures in docs/, each drawn with Graphviz from the .dot source beside it. `make docs`
# draws them again; `make test-docs`, part of `make test`, draws them into build/docs/ and fails
# when a checked-in picture differs from its source's.

.PHONY: docs test-docs deps-docs

DOCS_SOURCES := $(wildcard docs/*.dot)

test: test-docs

deps-docs:
	scripts/install-deps docs

docs: deps-docs
	for source in $(DOCS_SOURCES); do dot -Tsvg "$$source" -o "$${source%.dot}.svg"; done

test-docs: deps-docs
	mkdir -p build/docs
	stale=0; for source in $(DOCS_SOURCES); do \
	  picture=$${source%.dot}.svg; drawn=build/docs/$${picture##*/}; \
	  dot -Tsvg "$$source" -o "$$drawn" || exit 1; \
	  cmp -s "$$picture" "$$drawn" || { echo "$$picture is not drawn from $$source: make docs"; stale=1; }; \
	done; exit $$stale
