cmake_minimum_required(VERSION 3.25)
# Makes ZIP, the Windows release of the panel as a zip: one folder, the
# release's folder STAGE (windows_stage.cmake), under its own name.
#
#   cmake -D STAGE=... -D ZIP=... -P windows_zip.cmake

if(NOT IS_DIRECTORY "${STAGE}" OR STAGE STREQUAL "" OR STAGE STREQUAL "/")
    message(FATAL_ERROR "STAGE, the release's folder, is not a folder: \"${STAGE}\"")
endif()
cmake_path(GET STAGE PARENT_PATH work)
cmake_path(GET STAGE FILENAME name)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${name}
    WORKING_DIRECTORY ${work} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write ${ZIP}")
endif()
