cmake_minimum_required(VERSION 3.25)
# quorvel-io.exe under Wine, as a Windows user runs it: a driver in a folder
# whose name is not of the ANSI code page, named on the command line; its
# help, asked for as Windows programs are; a driver's message written in the
# ANSI code page.
#
#   cmake -D WINE=... -D PROGRAM=quorvel-io.exe -D DRIVER=Driver.dll -D THROWING=Driver.dll -D WORK=folder
#       -P windows_cli_test.cmake
set(folder "${WORK}/Prüf Ω 測試")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
file(COPY_FILE "${DRIVER}" "${folder}/Driver.dll")

function(run expected_status)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${WINE} ${PROGRAM} ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    string(REPLACE "\r" "" out "${out}")
    string(REPLACE "\r" "" err "${err}")
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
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

# The test driver's message comes from its environment, which its C runtime
# gives it in the ANSI code page (cp1252 here): "Ger\xe4t".
set(environment "QUORVEL_DRIVER_THROW_IN=open" "QUORVEL_DRIVER_THROW_MESSAGE=Gerät 5 antwortet nicht")
run(1 --driver "Z:${THROWING}" open 5)
if(NOT err STREQUAL "quorvel-io: Gerät 5 antwortet nicht\n")
    message(SEND_ERROR "the driver's message in the ANSI code page was not written in UTF-8: ${err}")
endif()
set(environment)
file(REMOVE_RECURSE "${folder}")
