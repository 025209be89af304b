# SPDX-License-Identifier: MIT
# The 32-bit Windows build: cross-compiled with mingw-w64, its tests run under Wine in a private
# prefix under build/windows/ that is made for the run and removed after it
# (KEEP_WINE_PREFIX=1 keeps it for the next run).

.PHONY: windows windows-package test-windows deps-windows run-windows

test: test-windows

# cmake and GoogleTest's sources come with the native stage.
deps-windows:
	scripts/install-deps native test windows windows-test

windows: deps-windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

# The zip and the installer as `make package` ships them (build/windows-package/): only the program
# and what packs it are built, so neither Wine nor the test framework is needed.
windows-package:
	scripts/install-deps native windows
	cmake --preset windows-package >/dev/null
	cmake --build --preset windows-package -j $(JOBS) --target quorlin_win32_packages

test-windows: windows
	scripts/wine-session ctest --preset windows -j $(JOBS); status=$$?; \
	  [ "$(KEEP_WINE_PREFIX)" = 1 ] || rm -rf build/windows/wine-prefix; exit $$status

# Opens quorlin.exe under Wine on the current display, in a prefix of its own that is kept.
run-windows: windows
	WINE_GRAPHICS=x11 scripts/wine-prefix build/windows/run-prefix
	WINEPREFIX=$(CURDIR)/build/windows/run-prefix WINEARCH=win32 WINEDEBUG=-all \
	  wine build/windows/src/quorlin.exe >build/windows/run-prefix.log 2>&1
