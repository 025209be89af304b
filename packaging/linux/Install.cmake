# SPDX-License-Identifier: MIT
# The desktop integration, documentation and Debian package of the Linux program.
set(id ${QUORLIN_DESKTOP_ID})
set(here ${CMAKE_CURRENT_SOURCE_DIR}/linux)
set(out ${CMAKE_CURRENT_BINARY_DIR})

configure_file(${here}/${id}.metainfo.xml.in ${id}.metainfo.xml @ONLY)
configure_file(${here}/quorlin.1.in quorlin.1 @ONLY)

# Debian wants the man page and the changelog compressed, at the highest level and without a
# timestamp (so that the same source gives the same package).
find_program(QUORLIN_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${out}/quorlin.1.gz ${out}/changelog.gz
  COMMAND ${QUORLIN_GZIP} -9nc ${out}/quorlin.1 > ${out}/quorlin.1.gz
  COMMAND ${QUORLIN_GZIP} -9nc ${here}/changelog > ${out}/changelog.gz
  DEPENDS ${out}/quorlin.1 ${here}/changelog
  COMMENT "Compressing the man page and the changelog")
add_custom_target(quorlin_docs ALL DEPENDS ${out}/quorlin.1.gz ${out}/changelog.gz)

# The build's own program names its symbols file for a debugger; that file ships nowhere, so the
# installed copy drops the link.
add_custom_command(
  OUTPUT ${out}/quorlin
  COMMAND ${CMAKE_OBJCOPY} --remove-section=.gnu_debuglink $<TARGET_FILE:quorlin> ${out}/quorlin
  DEPENDS quorlin
  COMMENT "Staging the program as it is installed"
  VERBATIM)
add_custom_target(quorlin_staged ALL DEPENDS ${out}/quorlin)
install(PROGRAMS ${out}/quorlin DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${here}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${out}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(icons ${PROJECT_SOURCE_DIR}/src/icon)
foreach(size 16 24 32 48 256)
  install(FILES ${icons}/quorlin-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${id}.png)
endforeach()
install(FILES ${icons}/quorlin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${id}.svg)
install(FILES ${out}/quorlin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${here}/copyright ${out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorlin)

# cpack -G DEB in the build directory gives quorlin_<version>_<arch>.deb.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# A cross toolchain names the architecture it builds for.
if(DEFINED QUORLIN_DEB_ARCHITECTURE)
  set(deb_arch ${QUORLIN_DEB_ARCHITECTURE})
endif()
set(QUORLIN_DEB ${CMAKE_BINARY_DIR}/quorlin_${PROJECT_VERSION}_${deb_arch}.deb
    CACHE INTERNAL "The Debian package cpack makes")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorlin)
set(CPACK_PACKAGE_VENDOR ${QUORLIN_PUBLISHER})
set(CPACK_PACKAGE_CONTACT "${QUORLIN_PUBLISHER} <developers@quorlin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "hands work to a background thread without blocking the window")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the symbols stay in the build tree
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
get_filename_component(CPACK_DEBIAN_FILE_NAME ${QUORLIN_DEB} NAME)
# The section Debian files it under, as the desktop entry's category does.
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORLIN_HOMEPAGE})
# CPack puts the summary above this, as the Description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorlin is a small desktop program that shows how a window hands work to a
long-lived background thread and gets the results back onto its own UI
thread without ever blocking it: a number box, a Count button and a log.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cpack runs later, in an environment of its own: the archive's member and file times come from
# the release's time stamp, not from when it ran.
file(CONFIGURE OUTPUT ${out}/CPackProject.cmake
     CONTENT "set(ENV{SOURCE_DATE_EPOCH} ${QUORLIN_SOURCE_DATE_EPOCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${out}/CPackProject.cmake)
# Qt opens its windows through X11 without it; a Wayland session needs Qt's Wayland plugin. The
# log's first line is Chinese, which a system without a CJK font draws as boxes: the smallest
# font that has all of the CJK Unified Ideographs comes first, any of the others will do.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-wayland, fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei | fonts-droid-fallback")
include(CPack)
