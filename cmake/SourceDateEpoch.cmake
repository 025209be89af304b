# SPDX-License-Identifier: MIT
# The one time every artefact records (archive entries, installed files' dates, signatures), so
# that the same source gives the same bytes: the date of the newest entry of the hand-written
# changelog, or SOURCE_DATE_EPOCH when the caller gives one (a distribution's rebuild).
#
# Sets QUORLIN_SOURCE_DATE_EPOCH (seconds since 1970, UTC) and SOURCE_DATE_EPOCH in the
# environment of configure-time commands and of string(TIMESTAMP); a build-time command gets it
# by running under QUORLIN_WITH_SOURCE_DATE_EPOCH, a command prefix:
#   COMMAND ${QUORLIN_WITH_SOURCE_DATE_EPOCH} tool args...
include_guard(GLOBAL)

# Seconds since 1970 of an RFC 2822 date as dpkg writes it: "Tue, 22 Dec 2026 10:00:00 +0000".
function(quorlin_rfc2822_to_epoch text out)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT text MATCHES
     "^[A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "not a date of the form 'Tue, 22 Dec 2026 10:00:00 +0000': '${text}'")
  endif()
  set(day ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "no such month: '${CMAKE_MATCH_2}'")
  endif()
  math(EXPR month "${month} + 1")
  set(year ${CMAKE_MATCH_3})
  math(EXPR seconds_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
  if(CMAKE_MATCH_7 STREQUAL "-")
    math(EXPR offset "0 - ${offset}")
  endif()
  # Days from 1970-01-01 in the proleptic Gregorian calendar, years counted from March so that
  # the leap day comes last (valid from year 0 on, which is all a changelog holds).
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR epoch "${days} * 86400 + ${seconds_of_day} - ${offset}")
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '$ENV{SOURCE_DATE_EPOCH}'")
  endif()
  set(QUORLIN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  # The trailer line of the first entry: " -- Name <address>  Tue, 22 Dec 2026 10:00:00 +0000".
  set(changelog ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
  file(STRINGS ${changelog} trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  if(NOT trailer MATCHES "^ -- .*>  (.*)$")
    message(FATAL_ERROR "${changelog}: no date in the newest entry's last line '${trailer}'")
  endif()
  quorlin_rfc2822_to_epoch("${CMAKE_MATCH_1}" QUORLIN_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} ${QUORLIN_SOURCE_DATE_EPOCH})
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                      ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
set(QUORLIN_WITH_SOURCE_DATE_EPOCH ${CMAKE_COMMAND} -E env
                                   SOURCE_DATE_EPOCH=${QUORLIN_SOURCE_DATE_EPOCH})
