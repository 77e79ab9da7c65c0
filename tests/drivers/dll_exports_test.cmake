cmake_minimum_required(VERSION 3.25)
# Checks that each Driver.dll in DRIVERS exports exactly setup, open, close and
# readin, as its export table lists them.
#
#   cmake -D OBJDUMP=... -D DRIVERS="a.dll;b.dll" -P dll_exports_test.cmake
if(NOT DRIVERS)
    message(FATAL_ERROR "no Driver.dll named in DRIVERS")
endif()
foreach(driver IN LISTS DRIVERS)
    execute_process(COMMAND ${OBJDUMP} -p ${driver} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${OBJDUMP} cannot read ${driver}")
        continue()
    endif()
    # The name table: lines such as "	[   0] close" after its heading.
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\] [^\n]+\n)*)" table "${dump}")
    # Brackets would upset CMake's lists, so they go before the split.
    string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\] ([^\n]+)\n" "\\1;" names "${CMAKE_MATCH_1}")
    list(FILTER names EXCLUDE REGEX "^$")
    list(SORT names)
    if(NOT names STREQUAL "close;open;readin;setup")
        message(SEND_ERROR "${driver} exports '${names}', not exactly close;open;readin;setup")
    else()
        message(STATUS "ok: ${driver} exports ${names}")
    endif()
endforeach()
