# SPDX-License-Identifier: MIT
# The Windows artefacts, built with the program: a portable zip and an installer made with
# Debian's makensis, both around the same stripped quorlin.exe (the build's own keeps its
# symbols for debugging), each with its own readme. Every staged file carries the release's date
# (SourceDateEpoch.cmake). With QUORLIN_SIGN_CERT and QUORLIN_SIGN_KEY in the environment of the
# configure, quorlin.exe, the installer and the uninstaller it writes are Authenticode-signed.
set(here ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(base quorlin-${PROJECT_VERSION}-win32)
set(zip_stage ${CMAKE_CURRENT_BINARY_DIR}/${base})
set(installer_stage ${CMAKE_CURRENT_BINARY_DIR}/installer)
set(QUORLIN_WIN32_INSTALLER_STAGE ${installer_stage} CACHE INTERNAL "The files the installer holds")
set(QUORLIN_WIN32_MAKE_INSTALLER ${here}/make-installer CACHE INTERNAL "Makes an installer")
set(QUORLIN_WIN32_ZIP ${CMAKE_BINARY_DIR}/${base}.zip CACHE INTERNAL "The portable zip")
set(QUORLIN_WIN32_SETUP ${CMAKE_BINARY_DIR}/${base}-setup.exe CACHE INTERNAL "The installer")
find_program(QUORLIN_MAKENSIS makensis REQUIRED)
find_program(QUORLIN_TOUCH touch REQUIRED)
find_program(QUORLIN_CHMOD chmod REQUIRED)
find_program(QUORLIN_ZIP zip REQUIRED)

# Signing is asked for in the environment, never kept in the build's cache, and never has a
# default: without both, the artefacts are unsigned.
set(sign_env)
if(NOT "$ENV{QUORLIN_SIGN_CERT}" STREQUAL "" OR NOT "$ENV{QUORLIN_SIGN_KEY}" STREQUAL "")
  if("$ENV{QUORLIN_SIGN_CERT}" STREQUAL "" OR "$ENV{QUORLIN_SIGN_KEY}" STREQUAL "")
    message(FATAL_ERROR "signing needs both QUORLIN_SIGN_CERT and QUORLIN_SIGN_KEY")
  endif()
  find_program(QUORLIN_OSSLSIGNCODE osslsigncode REQUIRED)
  foreach(setting QUORLIN_SIGN_CERT QUORLIN_SIGN_KEY QUORLIN_SIGN_PASS_FILE)
    if(NOT "$ENV{${setting}}" STREQUAL "")
      file(REAL_PATH "$ENV{${setting}}" path)
      list(APPEND sign_env ${setting}=${path})
    endif()
  endforeach()
  message(STATUS "The Windows artefacts are signed with $ENV{QUORLIN_SIGN_CERT}")
endif()
set(with_release_env ${QUORLIN_WITH_SOURCE_DATE_EPOCH} ${sign_env})
# For quorlin_add_installer, which tests call from their own folder.
set(QUORLIN_WIN32_RELEASE_ENV ${with_release_env} CACHE INTERNAL "The installer's environment")
set(QUORLIN_WIN32_PACKAGING ${here} CACHE INTERNAL "The installer's sources")
set(QUORLIN_WIN32_PUBLISHER ${QUORLIN_PUBLISHER} CACHE INTERNAL "The installer's publisher")
set(QUORLIN_WIN32_HOMEPAGE ${QUORLIN_HOMEPAGE} CACHE INTERNAL "The installer's home page")

# No link time in the program's header, so the same source links to the same bytes; and a link
# map that names every library linked in, for the test of the notices that ship.
get_target_property(program_dir quorlin BINARY_DIR)
set(QUORLIN_WIN32_LINK_MAP ${program_dir}/quorlin.map CACHE INTERNAL "quorlin.exe's link map")
target_link_options(quorlin PRIVATE LINKER:--no-insert-timestamp
                    LINKER:-Map=${QUORLIN_WIN32_LINK_MAP})

# Text files as Windows editors expect them: CRLF line ends, a .txt name.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${here}/THIRD-PARTY-NOTICES.txt.in THIRD-PARTY-NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${here}/README-portable.txt.in portable/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${here}/README-installed.txt.in installed/README.txt @ONLY NEWLINE_STYLE CRLF)

set(program ${CMAKE_CURRENT_BINARY_DIR}/quorlin.exe)
set(sign_program)
if(sign_env)
  set(sign_program COMMAND ${with_release_env} ${here}/sign-authenticode ${program})
endif()
set(common_texts ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
                 ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
add_custom_command(
  OUTPUT ${program}
  # The build's own copy may point a debugger at its symbols file, which does not ship.
  # The header's time stamp is the release's (binutils takes SOURCE_DATE_EPOCH), not the build's.
  COMMAND ${QUORLIN_WITH_SOURCE_DATE_EPOCH} ${CMAKE_STRIP} --strip-all
          --remove-section=.gnu_debuglink -o ${program} $<TARGET_FILE:quorlin>
  ${sign_program}
  DEPENDS quorlin
  COMMENT "Stripping the program for the zip and the installer"
  VERBATIM)

# Each form's files in a folder of its own, dated as the release.
set(zip_files quorlin.exe LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt)
function(quorlin_stage_files stage readme stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${program} ${common_texts} ${readme} ${stage}
    COMMAND ${QUORLIN_CHMOD} 0755 ${stage} ${stage}/quorlin.exe
    COMMAND ${QUORLIN_CHMOD} 0644 ${stage}/LICENSE.txt ${stage}/README.txt
            ${stage}/THIRD-PARTY-NOTICES.txt
    COMMAND ${QUORLIN_TOUCH} -d @${QUORLIN_SOURCE_DATE_EPOCH} ${stage} ${stage}/quorlin.exe
            ${stage}/LICENSE.txt ${stage}/README.txt ${stage}/THIRD-PARTY-NOTICES.txt
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${program} ${common_texts} ${readme}
    COMMENT "Staging ${stage}"
    VERBATIM)
endfunction()
quorlin_stage_files(${zip_stage} ${CMAKE_CURRENT_BINARY_DIR}/portable/README.txt
                    ${CMAKE_CURRENT_BINARY_DIR}/zip-stage.stamp)
quorlin_stage_files(${installer_stage} ${CMAKE_CURRENT_BINARY_DIR}/installed/README.txt
                    ${CMAKE_CURRENT_BINARY_DIR}/installer-stage.stamp)
set(QUORLIN_WIN32_INSTALLER_STAMP ${CMAKE_CURRENT_BINARY_DIR}/installer-stage.stamp
    CACHE INTERNAL "Made when the installer's files are staged")

# The zip's files are in one folder, so that it unpacks into a place of its own. Info-ZIP with -X
# stores no owner and no extra times, only each file's date, in local time: UTC on any machine.
list(TRANSFORM zip_files PREPEND ${base}/ OUTPUT_VARIABLE zip_entries)
add_custom_command(
  OUTPUT ${QUORLIN_WIN32_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QUORLIN_WIN32_ZIP}
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${QUORLIN_ZIP} -q -X -D -9 ${QUORLIN_WIN32_ZIP}
          ${zip_entries}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/zip-stage.stamp
  COMMENT "Packing ${base}.zip"
  VERBATIM)

# The installer of the files staged in `stage` under `version` (tests make an older one to
# upgrade from); `stamp` is made when they are.
function(quorlin_add_installer output version stage stamp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${QUORLIN_WIN32_RELEASE_ENV} ${QUORLIN_WIN32_MAKE_INSTALLER} ${output} ${version}
            ${stage} ${PROJECT_SOURCE_DIR}/src/icon/quorlin.ico ${QUORLIN_WIN32_PUBLISHER}
            ${QUORLIN_WIN32_HOMEPAGE}
    DEPENDS ${QUORLIN_WIN32_MAKE_INSTALLER} ${QUORLIN_WIN32_PACKAGING}/quorlin.nsi
            ${QUORLIN_WIN32_PACKAGING}/sign-authenticode
            ${stamp} ${PROJECT_SOURCE_DIR}/src/icon/quorlin.ico
    COMMENT "Making ${output}"
    VERBATIM)
endfunction()
quorlin_add_installer(${QUORLIN_WIN32_SETUP} ${PROJECT_VERSION} ${installer_stage}
                      ${QUORLIN_WIN32_INSTALLER_STAMP})

add_custom_target(quorlin_win32_packages ALL DEPENDS ${QUORLIN_WIN32_ZIP} ${QUORLIN_WIN32_SETUP})
