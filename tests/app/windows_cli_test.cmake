cmake_minimum_required(VERSION 3.25)
# quorvel-io.exe under Wine, as a Windows user runs it: a driver in a folder
# whose name is not of the ANSI code page, named on the command line; its
# help, asked for as Windows programs are.
#
#   cmake -D WINE=... -D PROGRAM=quorvel-io.exe -D DRIVER=Driver.dll -D WORK=folder -P windows_cli_test.cmake
set(folder "${WORK}/Prüf Ω 測試")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
file(COPY_FILE "${DRIVER}" "${folder}/Driver.dll")

function(run expected_status)
    execute_process(COMMAND ${WINE} ${PROGRAM} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err
        RESULT_VARIABLE status)
    string(REPLACE "\r" "" out "${out}")
    set(out "${out}" PARENT_SCOPE)
    if(NOT status STREQUAL expected_status)
        message(SEND_ERROR "quorvel-io ${ARGN}: status ${status}, expected ${expected_status}; it said: ${err}")
    endif()
endfunction()

run(0 --list --driver "Z:${folder}/Driver.dll" open 5 read 5)
if(NOT out MATCHES "Prüf Ω 測試[/\\\\]Driver\\.dll \\(named by --driver\\)\nopen\n$")
    message(SEND_ERROR "the driver in \"${folder}\" was not named and used: ${out}")
endif()
foreach(help IN ITEMS -h /? --help)
    run(0 ${help})
    if(NOT out MATCHES "^Usage: quorvel-io " OR out MATCHES "installed simulated board")
        message(SEND_ERROR "quorvel-io ${help} does not give the Windows help: ${out}")
    endif()
endforeach()
file(REMOVE_RECURSE "${folder}")
