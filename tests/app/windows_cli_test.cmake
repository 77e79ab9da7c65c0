cmake_minimum_required(VERSION 3.25)
# quorvel-io.exe under Wine, as a Windows user runs it: a driver in a folder
# whose name is not of the ANSI code page, named on the command line; its
# help, asked for as Windows programs are; a driver's message written in the
# ANSI code page; a driver in Free Pascal that raises an exception, which
# QUORVEL_PASCAL_RAISING names in the environment; with MODBUS, the Modbus
# driver's configuration named by --config in that folder.
#
#   cmake -D WINE=... -D PROGRAM=quorvel-io.exe -D DRIVER=Driver.dll -D THROWING=Driver.dll -D WORK=folder
#       [-D MODBUS=Driver.dll] -P windows_cli_test.cmake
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

# The board is the user's, and stays: output 5 is closed again.
run(0 --list --driver "Z:${folder}/Driver.dll" open 5 read 5 close 5)
if(NOT out MATCHES "Prüf Ω 測試[/\\\\]Driver\\.dll \\(named by --driver\\)\nopen\n$")
    message(SEND_ERROR "the driver in \"${folder}\" was not named and used: ${out}")
endif()
# Options after the commands; the last read's state as the exit status.
run(3 open 5 close 5 read 5 -sn --driver "Z:${folder}/Driver.dll")
if(NOT out STREQUAL "5 close\n")
    message(SEND_ERROR "quorvel-io open 5 close 5 read 5 -sn --driver ... printed: ${out}")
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

# --config reaches the Modbus driver whole, in place of the environment's
# file: it reads the file of the folder, and names it with the fault found.
if(MODBUS)
    file(WRITE "${folder}/board.conf" "transport = bogus\n")
    set(environment "QUORVEL_MODBUS_CONFIG=Z:${folder}/none.conf")
    run(1 --driver "Z:${MODBUS}" --config "Z:${folder}/board.conf" read 1)
    set(said "Z:${folder}/board.conf, line 1: transport = \"bogus\" is not valid: it takes tcp or rtu")
    if(NOT err STREQUAL "quorvel-io: ${said}\n")
        message(SEND_ERROR "the Modbus driver did not read the file --config names: ${err}")
    endif()
    set(environment)
endif()

# raises(ENTRY CALLS MESSAGE ARGUMENT...): the Pascal driver raises in ENTRY;
# quorvel-io names the driver and the call with the exception's message, and
# runs no command after it. CALLS are the calls made, ";" between them.
set(pascal_raising "$ENV{QUORVEL_PASCAL_RAISING}")
set(pascal_log "${WORK}/pascal-raising-calls")
function(raises entry calls message)
    file(WRITE "${pascal_log}" "")
    set(environment "QUORVEL_DRIVER_RAISE_IN=${entry}" "QUORVEL_DRIVER_LOG=Z:${pascal_log}")
    run(1 --driver "Z:${pascal_raising}" ${ARGN})
    file(READ "${pascal_log}" made)
    string(REPLACE "\r" "" made "${made}")
    string(STRIP "${made}" made)
    string(REPLACE "\n" ";" made "${made}")
    string(REPLACE "/" "\\" file "${pascal_raising}")
    if(NOT err STREQUAL "quorvel-io: the driver Z:${file} failed in ${message}\n")
        message(SEND_ERROR "the Pascal driver's exception in ${entry} was not reported as such: ${err}")
    endif()
    if(NOT out STREQUAL "" OR NOT made STREQUAL "${calls}")
        message(SEND_ERROR "quorvel-io ${ARGN}, raising in ${entry}: printed \"${out}\", made ${made}")
    endif()
endfunction()
if(EXISTS "${pascal_raising}")
    raises(setup "setup 888 10" "setup(888, 10): Relais 888 defekt" open 5)
    raises(open "setup 888 10;open 5" "open(5): Relais 5 defekt" open 5 read 5)
    raises(readin "setup 888 10;open 2;readin 3" "readin(3): Relais 3 defekt" open 2 read 3 close 2)
    raises(close "setup 888 10;close 21" "close(21): Relais 21 defekt" close 21 open 1)
    file(REMOVE "${pascal_log}")
else()
    message(SEND_ERROR "QUORVEL_PASCAL_RAISING names no Pascal driver: \"${pascal_raising}\"")
endif()
file(REMOVE_RECURSE "${folder}")
