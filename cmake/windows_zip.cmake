cmake_minimum_required(VERSION 3.25)
# Makes ZIP, the Windows release of the panel: one folder, NAME, holding the
# program folder FOLDER as it runs, the README's part on Windows as
# README-Windows.txt, and the licences of what is in it (the panel's own,
# Qt's, GCC's runtime's and MinGW-w64's, read from Debian's copyright files
# of the packages they were built from).
#
#   cmake -D FOLDER=... -D NAME=... -D ZIP=... -D README=... -D LICENSE=... -D MINGW_COPYRIGHT=... -P windows_zip.cmake

# An empty FOLDER would be the file system's root.
if(NOT IS_DIRECTORY "${FOLDER}" OR FOLDER STREQUAL "" OR FOLDER STREQUAL "/")
    message(FATAL_ERROR "FOLDER, the program folder, is not a folder: \"${FOLDER}\"")
endif()
cmake_path(GET ZIP PARENT_PATH work)
set(stage ${work}/${NAME})
file(REMOVE_RECURSE ${stage})
file(COPY ${FOLDER}/ DESTINATION ${stage})

# The README from "## On Windows" to the next part of its rank.
file(READ ${README} text)
string(FIND "${text}" "\n## On Windows\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${README} has no part \"On Windows\"")
endif()
string(SUBSTRING "${text}" ${start} -1 text)
string(SUBSTRING "${text}" 1 -1 text)
string(FIND "${text}" "\n## " end)
string(SUBSTRING "${text}" 0 ${end} text)
file(WRITE ${stage}/README-Windows.txt "${text}\n")

set(licenses ${stage}/licenses)
file(MAKE_DIRECTORY ${licenses})
foreach(pair IN ITEMS
        "${LICENSE}|quorvel-demo.txt"
        "/usr/share/doc/libqt6core6/copyright|qt.txt"
        "/usr/share/common-licenses/LGPL-3|qt-LGPL-3.txt"
        "/usr/share/common-licenses/GPL-3|GPL-3.txt"
        "/usr/share/doc/gcc-mingw-w64-base/copyright|gcc-runtime.txt"
        "${MINGW_COPYRIGHT}|mingw-w64.txt")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(NOT EXISTS ${from})
        message(FATAL_ERROR "the licence ${from} is missing")
    endif()
    file(COPY_FILE ${from} ${licenses}/${to})
endforeach()

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${NAME}
    WORKING_DIRECTORY ${work} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write ${ZIP}")
endif()
file(REMOVE_RECURSE ${stage})
