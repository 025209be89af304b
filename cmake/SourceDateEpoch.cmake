# SPDX-License-Identifier: MIT
# The one time stamp of a release: SOURCE_DATE_EPOCH, for every tool that would otherwise stamp
# the time of the build into what it makes. It is the date of the changelog's newest entry, so the
# same source gives the same bytes; a SOURCE_DATE_EPOCH given by the caller wins.
# Sets QUORLIN_SOURCE_DATE_EPOCH and the variable in this configure's environment.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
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
# The commands the build runs (Qt's resource compiler stamps each file's time otherwise).
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUORLIN_SOURCE_DATE_EPOCH}")
