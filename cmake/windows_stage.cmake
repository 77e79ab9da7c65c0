cmake_minimum_required(VERSION 3.25)
# Makes STAGE, the Windows release as a user gets it, which the zip holds and
# the installer installs: the program folder FOLDER as it runs, the user's
# guide GUIDE as README-Windows.txt, with Windows' line ends, and the
# licences of what is in it (the panel's own, Qt's, GCC's runtime's and
# MinGW-w64's, read from Debian's copyright files of the packages they were
# built from) in licenses\.
#
#   cmake -D FOLDER=... -D STAGE=... -D GUIDE=... -D LICENSE=... -D MINGW_COPYRIGHT=... -P windows_stage.cmake

# An empty FOLDER would be the file system's root.
if(NOT IS_DIRECTORY "${FOLDER}" OR FOLDER STREQUAL "" OR FOLDER STREQUAL "/")
    message(FATAL_ERROR "FOLDER, the program folder, is not a folder: \"${FOLDER}\"")
endif()
if(STAGE STREQUAL "" OR STAGE STREQUAL "/")
    message(FATAL_ERROR "STAGE, the release's folder, is not given")
endif()
file(REMOVE_RECURSE ${STAGE})
file(COPY ${FOLDER}/ DESTINATION ${STAGE})

execute_process(COMMAND ${CMAKE_COMMAND} -D IN=${GUIDE} -D OUT=${STAGE}/README-Windows.txt
    -P ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write ${STAGE}/README-Windows.txt")
endif()

set(licenses ${STAGE}/licenses)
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
    execute_process(COMMAND ${CMAKE_COMMAND} -D IN=${from} -D OUT=${licenses}/${to}
        -P ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot write ${licenses}/${to}")
    endif()
endforeach()
