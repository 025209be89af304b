# SPDX-License-Identifier: MIT
# Which of our files one press of Count runs, measured with a coverage build in build/trace
# (scripts/trace-one-press). A tool for whoever changes the reading route; not part of `make test`.

.PHONY: trace

trace:
	scripts/install-deps native qt gui trace
	JOBS=$(JOBS) scripts/trace-one-press
