# The tests of the Windows build, cross-built here and run under the
# emulator, Wine.
if(NOT CMAKE_CROSSCOMPILING)
    message(STATUS "The Windows tests run under Wine, in a cross-build; none are added here")
    return()
endif()

# One run under the emulator (Wine) for all of them: each start costs.
add_test(NAME device_tests COMMAND device_tests)
set_tests_properties(device_tests PROPERTIES LABELS unit TIMEOUT 300)
# Wine's prefix, made once before the tests that run in it.
add_test(NAME wine_prefix COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/wine_prefix.py)
set_tests_properties(wine_prefix PROPERTIES LABELS unit TIMEOUT 300 FIXTURES_SETUP wine)
# quorvel-io as built, beside the simulated board's Driver.dll.
add_test(NAME cli_round_trip COMMAND quorvel-io open 5 read 5 close 5 read 5)
set_tests_properties(cli_round_trip PROPERTIES LABELS e2e TIMEOUT 120
    PASS_REGULAR_EXPRESSION "(^|\n)open\r?\nclose\r?\n$")
# A Wine of the build's own, quiet, that offers to install nothing,
# and shows nothing: with no display, the dialogs it opens while it
# makes its prefix never reach the user's. Its server's folder goes in
# the build too where the system has no /run/user/<uid>, else Debian's Wine
# keeps it there (wine_servers, below, removes it).
set(wine_tmp ${CMAKE_BINARY_DIR}/wine-tmp)
file(MAKE_DIRECTORY ${wine_tmp})
set(wine_environment
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wine;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=;TMPDIR=${wine_tmp}")
# A driver's folder of other letters than the ANSI code page's, and
# the help asked for in Windows' ways.
# With the Modbus driver, its --config from such a folder too.
set(cli_modbus)
if(TARGET modbus)
    set(cli_modbus -D MODBUS=$<TARGET_FILE:modbus>)
endif()
add_test(NAME cli_windows COMMAND ${CMAKE_COMMAND} -D WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
    -D PROGRAM=$<TARGET_FILE:quorvel-io> -D DRIVER=$<TARGET_FILE:simulated>
    -D THROWING=$<TARGET_FILE:throwing-driver> ${cli_modbus}
    -D WORK=${CMAKE_CURRENT_BINARY_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/app/windows_cli_test.cmake)
set_tests_properties(cli_windows PROPERTIES LABELS e2e TIMEOUT 120)
# The three switch the simulated board of the build's prefix, one for all
# its programs: one at a time.
set_tests_properties(device_tests cli_round_trip cli_windows PROPERTIES FIXTURES_REQUIRED wine
    RESOURCE_LOCK build-prefix-board)
set_tests_properties(wine_prefix device_tests cli_round_trip cli_windows PROPERTIES
    ENVIRONMENT "${wine_environment};LANG=C.UTF-8;QUORVEL_WINE=${CMAKE_CROSSCOMPILING_EMULATOR}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")

# Driver.dll exports the four entries and nothing else: the kit's, the
# Modbus driver's with its C++ runtime inside.
set(exported $<TARGET_FILE:simulated> $<TARGET_FILE:recording-driver>)
if(TARGET modbus)
    list(APPEND exported $<TARGET_FILE:modbus>)
endif()
string(REPLACE ";" "$<SEMICOLON>" exported "${exported}")
add_test(NAME exports COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D DRIVERS=${exported}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/drivers/dll_exports_test.cmake)
set_tests_properties(exports PROPERTIES LABELS build TIMEOUT 60)

# The programs' version resources, the installer's too, and quorvel-io's
# --version: the project's.
set(versioned $<TARGET_FILE:quorvel-io>)
if(TARGET quorvel-demo)
    list(APPEND versioned $<TARGET_FILE:quorvel-demo> ${QUORVEL_WINDOWS_SETUP})
endif()
string(REPLACE ";" "$<SEMICOLON>" versioned "${versioned}")
add_test(NAME windows_version COMMAND ${CMAKE_COMMAND} -D WINDRES=${CMAKE_RC_COMPILER}
    -D WINE=${CMAKE_CROSSCOMPILING_EMULATOR} -D VERSION=${PROJECT_VERSION} "-D VENDOR=${QUORVEL_VENDOR}"
    -D PROGRAMS=${versioned} -D CLI=$<TARGET_FILE:quorvel-io>
    -P ${CMAKE_CURRENT_SOURCE_DIR}/app/windows_version_test.cmake)
set_tests_properties(windows_version PROPERTIES LABELS e2e TIMEOUT 120 FIXTURES_REQUIRED wine
    ENVIRONMENT "${wine_environment}" ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")

if(TARGET modbus)
    # The Modbus driver for Windows under Wine, against Debian's pymodbus over
    # TCP and a COM port, and against a network's faults. Its prefix, in which
    # it makes COM5, is linked from the build's.
    add_test(NAME wine_modbus COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/wine_modbus_test.py
        $<TARGET_FILE_DIR:quorvel-io>)
    set_tests_properties(wine_modbus PROPERTIES LABELS e2e TIMEOUT 600 FIXTURES_REQUIRED wine
        ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-modbus;QUORVEL_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wine;TMPDIR=${wine_tmp};QUORVEL_WINE=${CMAKE_CROSSCOMPILING_EMULATOR};LANG=C.UTF-8"
        ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;WINEPATH=unset:")

    # The configurations a user copies, the user's guide's examples and the
    # example modbus.conf, as the release ships them, read as the driver
    # reads its file, by a program
    # built on the driver's reading alone, which opens no line.
    add_executable(modbus_config_reader drivers/modbus_config_reader.cpp
        ${PROJECT_SOURCE_DIR}/drivers/modbus/config.cpp ${PROJECT_SOURCE_DIR}/drivers/modbus/config.h)
    set_target_properties(modbus_config_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_include_directories(modbus_config_reader PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(modbus_config_reader PRIVATE WIN32_LEAN_AND_MEAN)
    # Nothing of the runtime's lies beside it.
    target_link_options(modbus_config_reader PRIVATE -static)
    target_link_libraries(modbus_config_reader PRIVATE shell32)
    if(QUORVEL_WINDOWS_STAGE)
        add_test(NAME windows_guide_examples
            COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/wine_guide_examples_test.py
                $<TARGET_FILE:modbus_config_reader> ${QUORVEL_WINDOWS_STAGE}/README-Windows.txt
                ${QUORVEL_WINDOWS_STAGE}/modbus/modbus.conf)
        set_tests_properties(windows_guide_examples PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED wine
            ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-guide;QUORVEL_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wine;TMPDIR=${wine_tmp};QUORVEL_WINE=${CMAKE_CROSSCOMPILING_EMULATOR};LANG=C.UTF-8"
            ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;WINEPATH=unset:")
    endif()
endif()

# The prefixes of the tests below, by their names in the build tree.
set(wine_prefixes)
if(QUORVEL_WITH_WINDOW)
    include(app/windows_tests.cmake)
endif()
include(pascal.cmake)

# Once the tests in Wine are done, the server of each of their prefixes is
# ended, where one still runs, and the folder it kept outside the build tree
# removed.
list(APPEND wine_prefixes wine wine-modbus wine-guide wine-board wine-zip wine-setup wine-setup-pages)
list(TRANSFORM wine_prefixes PREPEND ${CMAKE_BINARY_DIR}/)
add_test(NAME wine_servers COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/wine_prefix.py --stop ${wine_prefixes})
set_tests_properties(wine_servers PROPERTIES LABELS unit TIMEOUT 120 FIXTURES_CLEANUP wine
    ENVIRONMENT "TMPDIR=${wine_tmp};QUORVEL_WINE=${CMAKE_CROSSCOMPILING_EMULATOR}")

# A reader of the Windows dialogs' controls, for the tests that drive the
# installer's pages.
add_executable(win_probe app/win_probe.c)
target_link_options(win_probe PRIVATE -municode)
set_target_properties(win_probe PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
