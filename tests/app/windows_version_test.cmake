cmake_minimum_required(VERSION 3.25)
# Checks that each Windows program carries the project's version and vendor
# in its version resource, as Windows' Properties show them (read back by
# windres from the program itself), and that quorvel-io.exe says the same
# version when asked under Wine.
#
#   cmake -D WINDRES=... -D WINE=... -D VERSION=... -D VENDOR=... -D PROGRAMS="a.exe;b.exe" -D CLI=quorvel-io.exe -P windows_version_test.cmake

if(NOT PROGRAMS)
    message(FATAL_ERROR "no programs to check")
endif()
string(REPLACE "." "," numbers "${VERSION}")
string(REPLACE "," ", " numbers "${numbers}")
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${WINDRES} -i ${program} -J coff -O rc
        OUTPUT_VARIABLE resources RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${WINDRES} cannot read the resources of ${program}")
        continue()
    endif()
    cmake_path(GET program FILENAME name)
    foreach(expected IN ITEMS
            "FILEVERSION ${numbers}, 0" "PRODUCTVERSION ${numbers}, 0"
            "VALUE \"FileVersion\", \"${VERSION}\"" "VALUE \"ProductVersion\", \"${VERSION}\""
            "VALUE \"CompanyName\", \"${VENDOR}\"" "VALUE \"OriginalFilename\", \"${name}\"")
        string(FIND "${resources}" "${expected}" at)
        if(at EQUAL -1)
            message(SEND_ERROR "${name}'s version resource lacks ${expected}")
        endif()
    endforeach()
    if(NOT resources MATCHES "VALUE \"FileDescription\", \"[^\"]+\"")
        message(SEND_ERROR "${name}'s version resource has no description")
    endif()
endforeach()

execute_process(COMMAND ${WINE} ${CLI} --version OUTPUT_VARIABLE said RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT said MATCHES "^quorvel-io ${VERSION}\r?\n$")
    message(SEND_ERROR "quorvel-io.exe --version said \"${said}\" (status ${status}), not quorvel-io ${VERSION}")
endif()
list(LENGTH PROGRAMS count)
message(STATUS "ok: ${count} programs of version ${VERSION}")
