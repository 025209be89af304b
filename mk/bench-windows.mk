# SPDX-License-Identifier: MIT
# The benchmarks of the 32-bit Windows build, run under Wine beside the native ones, in a prefix
# of their own under build/windows/ that is made for the run and removed after it
# (KEEP_WINE_PREFIX=1 keeps it for the next run). Each program's report is kept in
# build/windows/bench-results/.

.PHONY: bench-windows

bench: bench-windows

# The native run, which comes after, ends with one table of both runs' goals.
BENCH_MORE_RESULTS += build/windows/bench-results

BENCH_WINE_PREFIX := build/windows/bench-wine-prefix

bench-windows: windows
	scripts/install-deps bench
	WINEPREFIX=$(CURDIR)/$(BENCH_WINE_PREFIX) bench/win32/run-under-wine build/windows; \
	  status=$$?; [ "$(KEEP_WINE_PREFIX)" = 1 ] || \
	  rm -rf $(BENCH_WINE_PREFIX) $(BENCH_WINE_PREFIX).log $(BENCH_WINE_PREFIX).session.log; \
	  exit $$status
