# SPDX-License-Identifier: MIT
# The artefacts a user downloads, from one source and one version: the Debian package
# (build/package/) and the Windows installer and portable zip (build/windows-package/), with
# SHA256SUMS beside the first. Making them installs and builds only what they need; their tests
# bring what they use. `make test` installs, runs and removes each; the Debian package's test
# installs it on this machine (with sudo when not root) and purges it again.

.PHONY: package package-deb deps-package test-package

test: test-package

deps-package:
	scripts/install-deps native qt package

package-deb: deps-package
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS)
	# The archive takes its members' modes from the files cpack writes: one umask, whoever builds.
	cd build/package && umask 022 && cpack -G DEB >/dev/null

package: package-deb windows-package
	@scripts/package-sizes build/package/quorlin_*.deb build/arm64-package/quorlin_*_arm64.deb \
	  build/windows-package/quorlin-*-win32.zip build/windows-package/quorlin-*-win32-setup.exe
	@scripts/release-checksums build/package/SHA256SUMS build/package/quorlin_*.deb \
	  build/arm64-package/quorlin_*_arm64.deb build/windows-package/quorlin-*-win32.zip \
	  build/windows-package/quorlin-*-win32-setup.exe
	@echo "build/package/SHA256SUMS$$([ -e build/package/SHA256SUMS.sig ] && echo ' and its .sig')"

# The installed program is run through the black-box harness.
test-package: package-deb
	scripts/install-deps gui package-test
	ctest --preset package -j $(JOBS)
# The reproducibility test builds the Windows files and the arm64 package too.
test-package: deps-windows deps-arm64
