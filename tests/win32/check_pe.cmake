# SPDX-License-Identifier: MIT
# Checks the built program's executable: a 32-bit x86 PE for the GUI subsystem that needs no
# DLL beyond the ones every Windows has.
# Usage: cmake -DEXE=quorlin.exe -DOBJDUMP=i686-w64-mingw32-objdump -P check_pe.cmake
cmake_minimum_required(VERSION 3.25)
set(system_dlls advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll)

execute_process(COMMAND ${OBJDUMP} -f -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()

set(failures "")
foreach(expected "file format pei-i386" "architecture: i386," "Magic\t\t\t010b\t(PE32)"
                 "Subsystem\t\t00000002\t(Windows GUI)")
  string(FIND "${dump}" "${expected}" at)
  if(at EQUAL -1)
    string(REPLACE "\t" " " shown "${expected}")
    list(APPEND failures "missing '${shown}'")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  list(APPEND failures "no imports found")
endif()
set(dlls "")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  list(APPEND dlls ${dll})
  if(NOT dll IN_LIST system_dlls)
    list(APPEND failures "imports ${dll}, which is not a system DLL")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "${EXE}:\n  ${shown}")
endif()
list(JOIN dlls ", " shown)
message(STATUS "PE32 i386, GUI subsystem, imports ${shown}")
