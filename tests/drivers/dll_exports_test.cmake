cmake_minimum_required(VERSION 3.25)
# Checks that each Driver.dll in DRIVERS exports exactly setup, open, close and
# readin, as its export table lists them.
#
#   cmake -D OBJDUMP=... -D DRIVERS="a.dll;b.dll" -P dll_exports_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/pe_tables.cmake)

if(NOT DRIVERS)
    message(FATAL_ERROR "no Driver.dll named in DRIVERS")
endif()
foreach(driver IN LISTS DRIVERS)
    quorvel_pe_dump(${OBJDUMP} ${driver} dump)
    quorvel_pe_exports("${dump}" names)
    list(SORT names)
    if(NOT names STREQUAL "close;open;readin;setup")
        message(SEND_ERROR "${driver} exports '${names}', not exactly close;open;readin;setup")
    else()
        message(STATUS "ok: ${driver} exports ${names}")
    endif()
endforeach()
