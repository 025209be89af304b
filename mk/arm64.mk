# SPDX-License-Identifier: MIT
# The Linux program for 64-bit ARM: cross-built with Debian's cross toolchain against Debian's
# arm64 Qt (multiarch), its tests run under user-mode QEMU, and its Debian package made by the
# same CPack configuration as the amd64 one. `make package` makes the package beside the others.

.PHONY: arm64 test-arm64 deps-arm64 package-deb-arm64 test-package-arm64

test: test-arm64 test-package-arm64
package: package-deb-arm64

# The build machine's Qt comes along for its code generators and their CMake packages.
deps-arm64:
	scripts/install-deps native qt arm64

arm64: deps deps-arm64
	scripts/install-deps arm64-test
	cmake --preset arm64 >/dev/null
	cmake --build --preset arm64 -j $(JOBS)

test-arm64: arm64
	ctest --preset arm64 -j $(JOBS)

# dpkg-shlibdeps finds the program's libraries, and the packages they come from, for arm64.
package-deb-arm64: deps-package deps-arm64
	cmake --preset arm64-package >/dev/null
	cmake --build --preset arm64-package -j $(JOBS)
	cd build/arm64-package && umask 022 && DEB_HOST_ARCH=arm64 cpack -G DEB >/dev/null

# Judged beside the amd64 package, which it must match but for the program.
test-package-arm64: package-deb package-deb-arm64
	scripts/install-deps arm64-test
	ctest --preset arm64-package -j $(JOBS)
