# Style and static checks of our C++ sources (scripts/lint); run on their own for now.

.PHONY: lint

lint:
	scripts/install-deps native qt windows
	scripts/lint $(JOBS)
