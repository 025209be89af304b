# SPDX-License-Identifier: MIT
# Cross-build for 64-bit ARM Linux with Debian's cross toolchain, against Debian's own arm64 Qt
# installed side by side with the amd64 one (multiarch). Qt's code generators (moc, rcc, uic) are
# the build machine's own. Test programs run under user-mode QEMU with the arm64 libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUORLIN_CROSS_TRIPLET aarch64-linux-gnu)
set(QUORLIN_DEB_ARCHITECTURE arm64)  # Debian's name for it
set(CMAKE_C_COMPILER ${QUORLIN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUORLIN_CROSS_TRIPLET}-g++)
# Multiarch: arm64 libraries and their CMake packages live in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUORLIN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config sees only arm64 and architecture-independent packages.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QUORLIN_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Where the build machine's Qt keeps its tools and their CMake packages.
set(QT_HOST_PATH /usr CACHE PATH "The build machine's Qt prefix")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake CACHE PATH
    "The build machine's Qt CMake packages")

# The loader and libraries from the arm64 half of the system root; no binfmt registration is
# needed since the emulator is always named.
find_program(QUORLIN_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORLIN_QEMU_AARCH64} -L /)
