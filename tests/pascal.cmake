# Drivers written in Free Pascal, as many boards' DLLs are, built by Free
# Pascal's own compiler for this width (scripts/fpc-windows makes it from
# Debian's source, once, and keeps it in a cache). Each is a Driver.dll in a
# folder of its own among the tests' drivers, "pascal-..." by name.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(fpc_width --32)
    set(fpc_target win32)
else()
    set(fpc_width)
    set(fpc_target win64)
endif()
# Its progress is shown as it goes: the first build of the compiler takes
# minutes.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fpc-windows ${fpc_width}
    OUTPUT_VARIABLE fpc_prefix ERROR_VARIABLE fpc_log ECHO_ERROR_VARIABLE
    RESULT_VARIABLE fpc_status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT fpc_status EQUAL 0 OR NOT EXISTS "${fpc_prefix}/ppc")
    message(FATAL_ERROR "The Pascal test drivers need Free Pascal for ${fpc_target}, which "
        "`scripts/fpc-windows ${fpc_width}` did not give (status ${fpc_status}, prefix \"${fpc_prefix}\"): "
        "${fpc_log}")
endif()
message(STATUS "Free Pascal for ${fpc_target}: ${fpc_prefix}")

set(pascal_sources ${CMAKE_CURRENT_SOURCE_DIR}/drivers/pascal)
# Warnings and notes shown, as the C compiler's warnings are, and warnings held
# as errors alike.
set(pascal_options -vwn)
if(QUORVEL_WARNINGS_AS_ERRORS)
    list(APPEND pascal_options -Sew)
endif()
# quorvel_add_pascal_driver(NAME SOURCE [DEFINES...]): ${test_drivers}/NAME/Driver.dll
# from drivers/pascal/SOURCE.pas, compiled with -dDEFINE for each define.
function(quorvel_add_pascal_driver name source)
    set(folder ${test_drivers}/${name})
    # The compiler's objects and units go to a folder of the driver's own, so
    # that the drivers, built at once, do not share the units they have in
    # common, and the source tree gets none.
    set(objects ${CMAKE_CURRENT_BINARY_DIR}/pascal/${name})
    list(TRANSFORM ARGN PREPEND -d OUTPUT_VARIABLE defines)
    add_custom_command(OUTPUT ${folder}/Driver.dll
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder} ${objects}
        COMMAND ${fpc_prefix}/ppc -n -T${fpc_target} -Fu${fpc_prefix}/units -Fu${pascal_sources}
            -FU${objects} -FE${folder} -oDriver.dll ${pascal_options} ${defines} ${pascal_sources}/${source}.pas
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DEPENDS ${pascal_sources}/${source}.pas ${pascal_sources}/recorder.pas ${fpc_prefix}/ppc
        COMMENT "Building the Pascal test driver ${name}"
        VERBATIM)
    add_custom_target(${name}-driver ALL DEPENDS ${folder}/Driver.dll)
endfunction()

set(pascal_drivers pascal pascal-raising pascal-handling)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    list(APPEND pascal_drivers pascal-register pascal-stdcall pascal-cdecl)
    # The conventions of 32-bit Windows, each declared: register is Free
    # Pascal's default there, but a driver may say so.
    quorvel_add_pascal_driver(pascal-register recording ENTRIES_REGISTER)
    quorvel_add_pascal_driver(pascal-stdcall recording ENTRIES_STDCALL)
    quorvel_add_pascal_driver(pascal-cdecl recording ENTRIES_CDECL)
endif()
# As a driver comes that names no convention.
quorvel_add_pascal_driver(pascal recording)
# An exception that leaves an entry, and an access violation that does not.
quorvel_add_pascal_driver(pascal-raising raising)
quorvel_add_pascal_driver(pascal-handling handling)
# Entries exported as Setup, Open, Close and Readin, as written: refused.
quorvel_add_pascal_driver(pascal-capitalised capitalised)

# But for that one, each exports exactly its four entries, under their plain
# names, in every convention.
list(TRANSFORM pascal_drivers REPLACE "(.+)" "${test_drivers}/\\1/Driver.dll" OUTPUT_VARIABLE exported)
string(REPLACE ";" "$<SEMICOLON>" exported "${exported}")
add_test(NAME pascal_exports COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D DRIVERS=${exported}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/drivers/dll_exports_test.cmake)
set_tests_properties(pascal_exports PROPERTIES LABELS build TIMEOUT 60)

# quorvel-io's test of Windows' ways (windows.cmake) has a Pascal driver raise.
set_property(TEST cli_windows APPEND PROPERTY ENVIRONMENT
    "QUORVEL_PASCAL_RAISING=${test_drivers}/pascal-raising/Driver.dll")
