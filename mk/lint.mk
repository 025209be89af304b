# SPDX-License-Identifier: MIT
# Style and static checks of our sources (scripts/lint), and every source file's licence line;
# part of `make test`.

.PHONY: lint

test: lint

lint:
	scripts/install-deps native test lint qt gui windows windows-test
	scripts/check-spdx
	scripts/lint $(JOBS)
