cmake_minimum_required(VERSION 3.25)
# Checks the Windows program folder as a user gets it: every DLL that a
# program, library or plugin in it imports is in the folder or is one of
# Windows' own; each is stripped; the panel is a GUI program (no console window) and carries its
# icon as the resource IDI_ICON1.
#
#   cmake -D OBJDUMP=... -D FOLDER=... -D PROGRAM=quorvel-demo.exe -P windows_folder_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/pe_tables.cmake)

set(windows_dlls advapi32 authz comdlg32 d3d9 d3d11 dwmapi dxgi gdi32 imm32 kernel32 mpr msvcrt
    netapi32 ole32 oleaut32 setupapi shcore shell32 shlwapi user32 userenv uxtheme version winmm
    ws2_32 wtsapi32)

file(GLOB_RECURSE binaries LIST_DIRECTORIES false RELATIVE ${FOLDER} "${FOLDER}/*.exe" "${FOLDER}/*.dll")
if(NOT binaries)
    message(FATAL_ERROR "no program or library in ${FOLDER}")
endif()
if(NOT PROGRAM IN_LIST binaries)
    message(SEND_ERROR "${PROGRAM} is not in ${FOLDER}")
endif()
set(present)
foreach(binary IN LISTS binaries)
    cmake_path(GET binary FILENAME name)
    string(TOLOWER "${name}" name)
    list(APPEND present ${name})
endforeach()

foreach(binary IN LISTS binaries)
    quorvel_pe_dump(${OBJDUMP} ${FOLDER}/${binary} dump)
    quorvel_pe_imports("${dump}" imports)
    foreach(name IN LISTS imports)
        string(TOLOWER "${name}" name)
        string(REGEX REPLACE "\\.dll$" "" base "${name}")
        if(NOT name IN_LIST present AND NOT base IN_LIST windows_dlls AND NOT name MATCHES "^api-ms-win-")
            message(SEND_ERROR "${binary} imports ${name}, which is neither in the folder nor Windows' own")
        endif()
    endforeach()
    # Shipped stripped: no debugging sections.
    execute_process(COMMAND ${OBJDUMP} -h ${FOLDER}/${binary} OUTPUT_VARIABLE sections)
    if(sections MATCHES "\\.debug_")
        message(SEND_ERROR "${binary} is not stripped")
    endif()
    if(binary STREQUAL PROGRAM)
        if(NOT dump MATCHES "Subsystem[ \t]+00000002[ \t]+\\(Windows GUI\\)")
            message(SEND_ERROR "${binary} is not a Windows GUI program")
        endif()
        if(NOT dump MATCHES "name: [^\n]*IDI_ICON1")
            message(SEND_ERROR "${binary} has no resource IDI_ICON1, its icon")
        endif()
    endif()
endforeach()
list(LENGTH binaries count)
message(STATUS "ok: ${count} programs and libraries in ${FOLDER}")
