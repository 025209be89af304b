# SPDX-License-Identifier: MIT
# The Windows artefacts, built with the program: a portable zip and an installer made with
# Debian's makensis, both around the same stripped quorlin.exe (the build's own keeps its
# symbols for debugging).
set(here ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(base quorlin-${PROJECT_VERSION}-win32)
set(stage ${CMAKE_CURRENT_BINARY_DIR}/${base})
set(QUORLIN_WIN32_STAGE ${stage} CACHE INTERNAL "The files the zip and the installer hold")
set(QUORLIN_WIN32_NSI ${here}/quorlin.nsi CACHE INTERNAL "The installer's script")
set(QUORLIN_WIN32_ZIP ${CMAKE_BINARY_DIR}/${base}.zip CACHE INTERNAL "The portable zip")
set(QUORLIN_WIN32_SETUP ${CMAKE_BINARY_DIR}/${base}-setup.exe CACHE INTERNAL "The installer")
find_program(QUORLIN_MAKENSIS makensis REQUIRED)

# Text files as Windows editors expect them: CRLF line ends, a .txt name.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${here}/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)

add_custom_command(
  OUTPUT ${stage}/quorlin.exe ${stage}/LICENSE.txt ${stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  # The build's own copy may point a debugger at its symbols file, which does not ship.
  COMMAND ${CMAKE_STRIP} --strip-all --remove-section=.gnu_debuglink -o ${stage}/quorlin.exe
          $<TARGET_FILE:quorlin>
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${stage}
  DEPENDS quorlin ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  COMMENT "Staging the stripped program for the zip and the installer"
  VERBATIM)

# The zip holds one folder, so that it unpacks into a place of its own.
add_custom_command(
  OUTPUT ${QUORLIN_WIN32_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QUORLIN_WIN32_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${QUORLIN_WIN32_ZIP} --format=zip ${base}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${stage}/quorlin.exe ${stage}/LICENSE.txt ${stage}/README.txt
  COMMENT "Packing ${base}.zip"
  VERBATIM)

# The installer of the staged files under `version` (tests make an older one to upgrade from).
function(quorlin_add_installer output version)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${QUORLIN_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${version}
            -DVERSION_QUAD=${version}.0 "-DPUBLISHER=${QUORLIN_PUBLISHER}"
            -DHOMEPAGE=${QUORLIN_HOMEPAGE} -DSTAGE=${QUORLIN_WIN32_STAGE}
            -DICON=${PROJECT_SOURCE_DIR}/src/icon/quorlin.ico -DOUTFILE=${output}
            ${QUORLIN_WIN32_NSI}
    DEPENDS ${QUORLIN_WIN32_NSI} ${QUORLIN_WIN32_STAGE}/quorlin.exe
            ${QUORLIN_WIN32_STAGE}/LICENSE.txt ${QUORLIN_WIN32_STAGE}/README.txt
            ${PROJECT_SOURCE_DIR}/src/icon/quorlin.ico
    COMMENT "Making ${output}"
    VERBATIM)
endfunction()
quorlin_add_installer(${QUORLIN_WIN32_SETUP} ${PROJECT_VERSION})

add_custom_target(quorlin_win32_packages ALL DEPENDS ${QUORLIN_WIN32_ZIP} ${QUORLIN_WIN32_SETUP})
