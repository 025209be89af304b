# SPDX-License-Identifier: MIT
# The one time every artefact records (archive entries, installed files' dates, resources,
# signatures), so that the same source gives the same bytes: the date of the newest entry of the
# hand-written changelog, or SOURCE_DATE_EPOCH when the caller gives one (a distribution's rebuild).
#
# Sets QUORLIN_SOURCE_DATE_EPOCH (seconds since 1970, UTC) and SOURCE_DATE_EPOCH in the
# environment of configure-time commands and of string(TIMESTAMP). Every custom command of the
# build gets it too (Qt's resource compiler stamps each file's time otherwise); a command that
# must say so itself runs under QUORLIN_WITH_SOURCE_DATE_EPOCH, a command prefix:
#   COMMAND ${QUORLIN_WITH_SOURCE_DATE_EPOCH} tool args...
include_guard(GLOBAL)

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '$ENV{SOURCE_DATE_EPOCH}'")
  endif()
  set(QUORLIN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(changelog ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
  # The newest entry's trailer: " -- Name <address>  Tue, 22 Dec 2026 10:00:00 +0000".
  file(STRINGS ${changelog} trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" entry_date "${trailer}")
  execute_process(COMMAND date -u -d "${entry_date}" +%s OUTPUT_VARIABLE QUORLIN_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT QUORLIN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${changelog}: no date in the newest entry's trailer ('${trailer}')")
  endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${QUORLIN_SOURCE_DATE_EPOCH})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                      ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
set(QUORLIN_WITH_SOURCE_DATE_EPOCH ${CMAKE_COMMAND} -E env
                                   SOURCE_DATE_EPOCH=${QUORLIN_SOURCE_DATE_EPOCH})
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUORLIN_SOURCE_DATE_EPOCH}")
