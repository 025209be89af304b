# SPDX-License-Identifier: MIT
# The three artefacts a user downloads, from one source and one version: the Debian package
# (build/package/) and the Windows installer and portable zip (build/windows/, made with the rest
# of the Windows build). `make test` installs, runs and removes each; the Debian package's test
# installs it on this machine (with sudo when not root) and purges it again.

.PHONY: package package-deb deps-package test-package

test: test-package

deps-package:
	scripts/install-deps native qt gui package

package-deb: deps-package
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack -G DEB >/dev/null

package: package-deb windows
	@scripts/package-sizes build/package/quorlin_*.deb build/windows/quorlin-*-win32.zip \
	  build/windows/quorlin-*-win32-setup.exe
	@scripts/release-checksums build/package/SHA256SUMS build/package/quorlin_*.deb \
	  build/windows/quorlin-*-win32.zip build/windows/quorlin-*-win32-setup.exe
	@echo "build/package/SHA256SUMS$$([ -e build/package/SHA256SUMS.sig ] && echo ' and its .sig')"

test-package: package-deb
	ctest --preset package -j $(JOBS)
# The reproducibility test builds the Windows files too.
test-package: deps-windows
