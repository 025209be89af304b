# SPDX-License-Identifier: MIT
# Cross-build for 32-bit Windows with mingw-w64 (posix thread model, for std::thread and
# std::mutex). Test programs run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUORLIN_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORLIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORLIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORLIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, so a program needs no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the test programs; a build without tests does without it. The 32-bit loader
# directly: the `wine` wrapper only picks it and sets a debug default.
find_program(QUORLIN_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QUORLIN_WINE)
  find_program(QUORLIN_WINE NAMES wine)
endif()
if(QUORLIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORLIN_WINE})
endif()
