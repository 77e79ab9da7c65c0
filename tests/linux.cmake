# The tests of the Linux build: the device tests one by one, the Modbus
# driver against its peers, the kit, the program and its package.

# A crash in a driver must meet the program's own handler, not the sanitizer's.
set(crash_environment
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0")
# The test programs' temporary folders in the build: one that a test killed
# at its timeout never removes stays there, not in the machine's /tmp.
set(test_tmp ${CMAKE_CURRENT_BINARY_DIR}/tmp)
file(MAKE_DIRECTORY ${test_tmp})

# gtest_discover_tests hands its PROPERTIES to the tests it finds as one list,
# in which a value that is a list, such as two variables of ENVIRONMENT, is
# cut to its first item and the rest taken for properties' names. The
# environment of the tests found in TARGET is set here instead, once they
# are found, on the list of their names that the discovery leaves: ENVIRONMENT
# and ENVIRONMENT_MODIFICATION, each a list.
function(quorvel_discovered_tests_environment target)
    cmake_parse_arguments(arg "" "" "ENVIRONMENT;ENVIRONMENT_MODIFICATION" ${ARGN})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
    file(CONFIGURE OUTPUT ${script} @ONLY CONTENT [==[
if(@target@_TESTS)
    set_tests_properties(${@target@_TESTS} PROPERTIES ENVIRONMENT [=[@arg_ENVIRONMENT@]=]
        ENVIRONMENT_MODIFICATION [=[@arg_ENVIRONMENT_MODIFICATION@]=])
endif()
]==])
    # Read after the discovery's own file, which gtest_discover_tests has added.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

gtest_discover_tests(device_tests PROPERTIES LABELS unit TIMEOUT 30)
# Each test of the device is a process of its own, and so is each test's
# simulated board, with no runtime folder to keep it in: not the board of the
# login that runs the tests, nor one that another test switches meanwhile.
quorvel_discovered_tests_environment(device_tests ENVIRONMENT "${crash_environment};TMPDIR=${test_tmp}"
    ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=unset:")

if(QUORVEL_MODBUS)
    # A Modbus server on libmodbus, the one the driver's Modbus library finds,
    # for the driver to agree with.
    add_executable(libmodbus_server drivers/libmodbus_server.c)
    set_target_properties(libmodbus_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_include_directories(libmodbus_server PRIVATE ${MODBUS_INCLUDE_DIR})
    target_link_libraries(libmodbus_server PRIVATE ${MODBUS_LIBRARY})
    # The Modbus driver against Debian's pymodbus, over TCP and over a pair of
    # pseudo-terminals (socat).
    add_executable(modbus_driver_tests
        drivers/modbus_driver_test.cpp drivers/modbus_faults_test.cpp drivers/modbus_line_test.cpp
        drivers/modbus_fixture.h
        drivers/modbus_agreement_test.cpp drivers/libmodbus_peer.cpp drivers/libmodbus_peer.h
        drivers/modbus_peers.cpp drivers/modbus_peers.h drivers/modbus_prerequisites.cpp temp_folder.h)
    set_target_properties(modbus_driver_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(modbus_driver_tests PRIVATE device GTest::gmock GTest::gtest_main)
    target_compile_definitions(modbus_driver_tests PRIVATE
        MODBUS_DRIVER="$<TARGET_FILE:modbus>"
        MODBUS_SERVER_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/drivers/modbus_server.py"
        MISBEHAVING_SERVER_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/drivers/misbehaving_modbus.py"
        PACED_LINE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/drivers/paced_line.py"
        LIBMODBUS_SERVER="$<TARGET_FILE:libmodbus_server>"
        QUORVEL_MODBUS_EXAMPLE="${CMAKE_INSTALL_FULL_DATADIR}/doc/quorvel-demo-modbus/examples/modbus.conf")
    add_dependencies(modbus_driver_tests modbus libmodbus_server)
    # The serial line's receiver, its code compiled in.
    add_executable(modbus_rtu_receiver_tests drivers/modbus_rtu_receiver_test.cpp
        ${PROJECT_SOURCE_DIR}/drivers/modbus/rtu.cpp ${PROJECT_SOURCE_DIR}/drivers/modbus/frame.cpp)
    set_target_properties(modbus_rtu_receiver_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_include_directories(modbus_rtu_receiver_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(modbus_rtu_receiver_tests PRIVATE GTest::gtest_main)
    gtest_discover_tests(modbus_rtu_receiver_tests PROPERTIES LABELS unit TIMEOUT 30)
    set(own_system_folder_tests
        ModbusDriver.LooksForItsFileInTheUsersSettings ModbusDriver.SaysWhereToPutAConfigurationWhenThereIsNone)
    list(JOIN own_system_folder_tests ":" own_system_folder_filter)
    gtest_discover_tests(modbus_driver_tests PROPERTIES LABELS modbus TIMEOUT 120
        ENVIRONMENT "TMPDIR=${test_tmp}" TEST_FILTER "-*ConnectsToEachAddressOfANameWithinOneTimeout:${own_system_folder_filter}")
    # The two that look for the system's configuration, where that folder is
    # an empty one of their own, whatever this machine holds there.
    foreach(test IN LISTS own_system_folder_tests)
        add_test(NAME ${test} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/drivers/own_system_folder.sh
            $<TARGET_FILE:modbus_driver_tests> --gtest_filter=${test})
        set_tests_properties(${test} PROPERTIES LABELS modbus TIMEOUT 60)
    endforeach()
    # The one test that resolves a name, in a network and a resolver of its own.
    add_test(NAME ModbusDriver.ConnectsToEachAddressOfANameWithinOneTimeout
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/drivers/own_resolver.sh $<TARGET_FILE:modbus_driver_tests>
            --gtest_filter=ModbusDriver.ConnectsToEachAddressOfANameWithinOneTimeout)
    set_tests_properties(ModbusDriver.ConnectsToEachAddressOfANameWithinOneTimeout PROPERTIES
        LABELS modbus TIMEOUT 60)
endif()


# The sources keep the project's .clang-format layout, and the shell scripts,
# found by their first lines, pass ShellCheck.
find_program(QUORVEL_CLANG_FORMAT clang-format REQUIRED DOC "clang-format, which checks the sources' layout")
find_program(QUORVEL_SHELLCHECK shellcheck REQUIRED DOC "ShellCheck, which checks the shell scripts")
file(GLOB_RECURSE formatted_sources CONFIGURE_DEPENDS
    LIST_DIRECTORIES false RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/app/*.[ch] ${PROJECT_SOURCE_DIR}/app/*.cpp
    ${PROJECT_SOURCE_DIR}/bench/*.[ch] ${PROJECT_SOURCE_DIR}/bench/*.cpp
    ${PROJECT_SOURCE_DIR}/cli/*.[ch] ${PROJECT_SOURCE_DIR}/cli/*.cpp
    ${PROJECT_SOURCE_DIR}/common/*.[ch] ${PROJECT_SOURCE_DIR}/common/*.cpp
    ${PROJECT_SOURCE_DIR}/device/*.[ch] ${PROJECT_SOURCE_DIR}/device/*.cpp
    ${PROJECT_SOURCE_DIR}/docs/*.[ch] ${PROJECT_SOURCE_DIR}/docs/*.cpp
    ${PROJECT_SOURCE_DIR}/drivers/*.[ch] ${PROJECT_SOURCE_DIR}/drivers/*.cpp
    ${PROJECT_SOURCE_DIR}/main/*.[ch] ${PROJECT_SOURCE_DIR}/main/*.cpp
    ${PROJECT_SOURCE_DIR}/tests/*.[ch] ${PROJECT_SOURCE_DIR}/tests/*.cpp
    ${PROJECT_SOURCE_DIR}/vcl/*.[ch] ${PROJECT_SOURCE_DIR}/vcl/*.cpp)
add_test(NAME format COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/format_test.sh
    ${QUORVEL_CLANG_FORMAT} ${QUORVEL_SHELLCHECK} ${PROJECT_SOURCE_DIR} ${formatted_sources})
set_tests_properties(format PROPERTIES LABELS build TIMEOUT 120)
# The Windows builds' cache pruned where its path, and its builds' names, hold
# blanks, a newline, a leading dash.
add_test(NAME prune_cache COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/prune_cache_test.sh
    ${PROJECT_SOURCE_DIR}/scripts/prune-cache ${test_tmp})
set_tests_properties(prune_cache PROPERTIES LABELS build TIMEOUT 60)
# The C++ runtime that the Windows toolchain files choose, for each width.
add_test(NAME toolchain_runtime COMMAND ${CMAKE_COMMAND} -D TOOLCHAINS=${PROJECT_SOURCE_DIR}/cmake/toolchains
    -D WORK=${CMAKE_CURRENT_BINARY_DIR}/toolchain-probe -P ${CMAKE_CURRENT_SOURCE_DIR}/toolchains/runtime_test.cmake)
set_tests_properties(toolchain_runtime PROPERTIES LABELS build TIMEOUT 60)

# What `cmake --install` puts in a DESTDIR of the tests' own.
set(installed ${CMAKE_CURRENT_BINARY_DIR}/installed)
add_test(NAME install COMMAND sh -c "rm -rf \"$1\" && DESTDIR=\"$1\" \"$2\" --install \"$3\" >/dev/null"
    install ${installed} ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR})
set_tests_properties(install PROPERTIES LABELS install TIMEOUT 60 FIXTURES_SETUP installed)

# A driver built from the installed kit alone, out of the source tree, bound by
# the program's own binding.
add_executable(bind_probe device/bind_probe.cpp)
set_target_properties(bind_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(bind_probe PRIVATE device)
add_test(NAME driver_kit COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/drivers/kit_test.sh
    ${installed}${CMAKE_INSTALL_PREFIX} ${PROJECT_SOURCE_DIR}/docs/example-driver
    ${CMAKE_CURRENT_SOURCE_DIR}/drivers/linkage_test.sh $<TARGET_FILE:bind_probe>)
set_tests_properties(driver_kit PROPERTIES LABELS install TIMEOUT 120 FIXTURES_REQUIRED installed)

# quorvel-io copied into folders with and without drivers, and as built,
# beside the simulated board.
# With the Modbus driver, its --config against the server on libmodbus.
set(cli_modbus)
if(QUORVEL_MODBUS)
    set(cli_modbus $<TARGET_FILE:modbus> $<TARGET_FILE:libmodbus_server>)
endif()
add_test(NAME cli COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/cli_test.sh
    $<TARGET_FILE:quorvel-io> ${test_drivers} ${QUORVEL_BOARD_FROM_BINDIR} ${PROJECT_VERSION}
    ${PROJECT_SOURCE_DIR}/cli/quorvel-io.1.in ${cli_modbus})
set_tests_properties(cli PROPERTIES LABELS e2e TIMEOUT 120 ENVIRONMENT "${crash_environment}")
# The simulated board beside quorvel-io when what lies at its file's place is
# not a board's, or the runtime folder is full.
add_test(NAME board_file COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/drivers/board_file_test.sh $<TARGET_FILE:quorvel-io>)
set_tests_properties(board_file PROPERTIES LABELS e2e TIMEOUT 120 SKIP_RETURN_CODE 77
    ENVIRONMENT "${crash_environment};TMPDIR=${test_tmp}")
# Those tests that load the simulated board, run in a runtime folder that
# stands for the login's, which they leave as they found it. (The window
# tests run in a session of their own, in a runtime folder of its own:
# session.sh.)
set(board_tests "^(SimulatedBoard|SimulatedBoardFile|Numbers/OffTheBoard)\\.|^(cli|board_file|startup)$")
add_test(NAME board_untouched COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/drivers/board_untouched_test.sh
    ${CMAKE_CTEST_COMMAND} ${CMAKE_CURRENT_BINARY_DIR}/CTestTestfile.cmake ${board_tests} ${test_tmp})
set_tests_properties(board_untouched PROPERTIES LABELS e2e TIMEOUT 120)

if(NOT QUORVEL_WITH_WINDOW)
    return()
endif()

# No program or library, as built or as installed, has a run path that reaches
# into the current folder.
add_test(NAME runpath COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/runpath_test.sh ${PROJECT_BINARY_DIR})
set_tests_properties(runpath PROPERTIES LABELS build TIMEOUT 60 FIXTURES_REQUIRED installed)

# The program itself, copied into folders with and without drivers.
add_test(NAME startup COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/startup_test.sh
    $<TARGET_FILE:quorvel-demo> ${test_drivers} ${QUORVEL_BOARD_FROM_BINDIR})
set_tests_properties(startup PROPERTIES LABELS e2e TIMEOUT 60)

# Drivers export the four entries and nothing else; no program links a driver.
add_test(NAME linkage COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/drivers/linkage_test.sh
    --drivers $<TARGET_FILE:simulated> $<TARGET_FILE:recording-driver> $<TARGET_FILE:throwing-driver>
        $<$<BOOL:${QUORVEL_MODBUS}>:$<TARGET_FILE:modbus>>
    --programs $<TARGET_FILE:quorvel-demo> $<TARGET_FILE:quorvel-io> $<TARGET_FILE:device_tests>)
set_tests_properties(linkage PROPERTIES LABELS build TIMEOUT 60)

# Widget tests: real widgets of the platform layer and the main window, on Qt's
# offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)
# A runtime folder for them, or Qt makes one in /tmp and says so.
set(widget_runtime ${CMAKE_CURRENT_BINARY_DIR}/runtime)
file(MAKE_DIRECTORY ${widget_runtime})
file(CHMOD ${widget_runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
function(quorvel_add_widget_test name)
    qt_add_executable(${name} ${ARGN} vcl/test_main.h vcl/message_box_watch.cpp vcl/message_box_watch.h)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${name} PRIVATE vcl Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS widgets TIMEOUT 60
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${widget_runtime}")
endfunction()

quorvel_add_widget_test(tst_spinedit vcl/tst_spinedit.cpp)
quorvel_add_widget_test(tst_form vcl/tst_form.cpp)
quorvel_add_widget_test(tst_message_box vcl/tst_message_box.cpp)
# Qt's messages held while its platform starts, from many threads.
quorvel_add_widget_test(tst_platform_start vcl/tst_platform_start.cpp)
# The same widgets on a screen of 160 by 120.
quorvel_add_widget_test(tst_small_screen vcl/tst_small_screen.cpp)
set_tests_properties(tst_small_screen PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/vcl/small_screen.json;XDG_RUNTIME_DIR=${widget_runtime}")
quorvel_add_widget_test(tst_form1 main/tst_form1.cpp fake_driver.cpp fake_driver.h)
target_link_libraries(tst_form1 PRIVATE main)
# The same window with its calls on the panel's thread for them, some slow.
quorvel_add_widget_test(tst_busy main/tst_busy.cpp fake_driver.cpp fake_driver.h)
target_link_libraries(tst_busy PRIVATE main)

# The real program under Xvfb, with real input and the accessibility bus.
find_package(X11 REQUIRED)
add_executable(x_probe app/x_probe.c)
set_target_properties(x_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(x_probe PRIVATE X11::X11 X11::Xtst X11::Xfixes)
add_test(NAME window
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/session.sh /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/window_test.py
        $<TARGET_FILE:quorvel-demo> ${test_drivers} $<TARGET_FILE:x_probe>
        ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
# Its window while a driver's call takes its time.
add_test(NAME busy
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/session.sh /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/busy_test.py
        $<TARGET_FILE:quorvel-demo> ${test_drivers} $<TARGET_FILE:x_probe>)
set_tests_properties(busy PROPERTIES LABELS e2e TIMEOUT 120)
# Its message boxes under Xvfb: what they show, and what gets past them.
add_test(NAME boxes
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/session.sh /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/boxes_test.py
        $<TARGET_FILE:quorvel-demo> ${test_drivers} $<TARGET_FILE:x_probe>
        ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
# The installed program under Xvfb: its menu entry and icon, the simulated board
# it finds installed, and the drivers that win over that board.
add_test(NAME installed
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/session.sh /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/installed_test.py
        ${installed} ${CMAKE_INSTALL_PREFIX} ${test_drivers} $<TARGET_FILE:x_probe>)
set_tests_properties(installed PROPERTIES LABELS e2e TIMEOUT 120 FIXTURES_REQUIRED installed)
if(QUORVEL_MODBUS)
    # The installed panel on the Modbus driver, started by its launcher, against
    # Debian's pymodbus.
    add_test(NAME modbus_window
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/session.sh /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/modbus_window_test.py
            ${installed} ${CMAKE_INSTALL_PREFIX} $<TARGET_FILE:x_probe> ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
    set_tests_properties(modbus_window PROPERTIES LABELS "e2e;modbus" TIMEOUT 120 FIXTURES_REQUIRED installed
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
    # The installed test puts a driver beside the installed panel for a while,
    # which the launcher rightly refuses: the two take turns.
    set_tests_properties(installed modbus_window PROPERTIES RESOURCE_LOCK installed-bin)
endif()
# The panel as a screen-reader user hears it, with Debian's Orca, driven by
# the keyboard alone. Orca runs one to a user on the whole machine: the test
# skips while another runs, and never runs beside itself.
find_program(QUORVEL_ORCA orca REQUIRED DOC "Orca, the screen reader the panel is heard with")
find_program(QUORVEL_SPEECH_DISPATCHER speech-dispatcher REQUIRED
    DOC "speech-dispatcher, whose dummy module takes Orca's speech")
add_test(NAME orca
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/session.sh /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/orca_test.py
        $<TARGET_FILE:quorvel-demo> $<TARGET_FILE_DIR:simulated> ${test_drivers} $<TARGET_FILE:x_probe>
        ${QUORVEL_ORCA} ${QUORVEL_SPEECH_DISPATCHER})
set_tests_properties(orca PROPERTIES LABELS e2e TIMEOUT 180 SKIP_RETURN_CODE 77 RESOURCE_LOCK orca
    ENVIRONMENT "TMPDIR=${test_tmp};LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
set_tests_properties(window boxes startup installed PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
set_property(TEST startup APPEND PROPERTY ENVIRONMENT "${crash_environment}")
set_tests_properties(window boxes PROPERTIES LABELS e2e TIMEOUT 120)
