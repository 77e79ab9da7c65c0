# The Windows panel under Wine, on an X server of the test's own, with real
# input: the folder as built, copied with a test driver in place of the board.
include(ExternalProject)
ExternalProject_Add(host-x-probe
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/app/host
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/host
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/host/x_probe
    BUILD_ALWAYS ON
)

math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
# A test for each class of its tests, which run side by side, each on an X
# server and in a prefix of its own, linked from the build's (see wine.py);
# the faces' test changes its prefix: the faces and the density come and go.
foreach(class IN ITEMS Window Faces Crash Start Exception Convention)
    string(TOLOWER ${class} part)
    add_test(NAME wine_window_${part}
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/wine_window_test.py
            $<TARGET_FILE_DIR:quorvel-demo> ${test_drivers} ${CMAKE_CURRENT_BINARY_DIR}/host/x_probe
            ${CMAKE_CURRENT_BINARY_DIR}/artifacts ${class}Test)
    set_tests_properties(wine_window_${part} PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED wine
        ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-window-${part};QUORVEL_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wine;TMPDIR=${CMAKE_BINARY_DIR}/wine-tmp;QUORVEL_WINE=${CMAKE_CROSSCOMPILING_EMULATOR};QUORVEL_PANEL_BITS=${bits}"
        ENVIRONMENT_MODIFICATION "WINEPATH=unset:")
    list(APPEND wine_prefixes wine-window-${part})
endforeach()

# The simulated board, one for all of a user's programs: quorvel-io's, the
# panel's with real input, and those of the other width's build beside this
# one (build/windows32 beside build/windows), when it is built. Its prefix is
# linked from the build's.
cmake_path(GET CMAKE_BINARY_DIR PARENT_PATH builds)
if(bits EQUAL 64)
    set(other_width ${builds}/windows32/bin)
else()
    set(other_width ${builds}/windows/bin)
endif()
set(QUORVEL_OTHER_WIDTH_FOLDER ${other_width} CACHE PATH
    "The Windows program folder of the other width's build, whose programs share the simulated board with this one's")
add_test(NAME wine_board
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/wine_board_test.py
        $<TARGET_FILE_DIR:quorvel-demo> ${QUORVEL_OTHER_WIDTH_FOLDER} ${CMAKE_CURRENT_BINARY_DIR}/host/x_probe)
set_tests_properties(wine_board PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED wine
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-board;QUORVEL_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wine;TMPDIR=${CMAKE_BINARY_DIR}/wine-tmp;QUORVEL_WINE=${CMAKE_CROSSCOMPILING_EMULATOR};QUORVEL_PANEL_BITS=${bits}"
    ENVIRONMENT_MODIFICATION "WINEPATH=unset:")

# The folder runs as it is: no DLL it needs is taken from elsewhere.
add_test(NAME windows_folder COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP}
    -D FOLDER=$<TARGET_FILE_DIR:quorvel-demo> -D PROGRAM=$<TARGET_FILE_NAME:quorvel-demo>
    -P ${CMAKE_CURRENT_SOURCE_DIR}/app/windows_folder_test.cmake)
set_tests_properties(windows_folder PROPERTIES LABELS build TIMEOUT 60)

# The release zip, unpacked into a prefix of its own, runs.
add_test(NAME windows_zip
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/wine_zip_test.py ${QUORVEL_WINDOWS_ZIP}
        ${CMAKE_CURRENT_BINARY_DIR}/host/x_probe)
set_tests_properties(windows_zip PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED wine
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-zip;QUORVEL_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wine;TMPDIR=${CMAKE_BINARY_DIR}/wine-tmp;QUORVEL_WINE=${CMAKE_CROSSCOMPILING_EMULATOR}"
    ENVIRONMENT_MODIFICATION "WINEPATH=unset:")

# The installer and its uninstaller, run silently, and through their pages,
# each in a prefix of its own; a board's DLL of the installer's width is one
# of the tests' drivers.
foreach(run IN ITEMS Silent Pages)
    if(run STREQUAL "Silent")
        set(name windows_installer)
        set(prefix wine-setup)
    else()
        set(name windows_installer_pages)
        set(prefix wine-setup-pages)
    endif()
    add_test(NAME ${name}
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/wine_installer_test.py ${QUORVEL_WINDOWS_SETUP}
            ${CMAKE_CURRENT_BINARY_DIR}/host/x_probe $<TARGET_FILE:win_probe> ${test_drivers}/recording/Driver.dll
            ${PROJECT_VERSION} ${QUORVEL_VENDOR} ${run})
    set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT 600 FIXTURES_REQUIRED wine
        ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/${prefix};QUORVEL_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wine;TMPDIR=${CMAKE_BINARY_DIR}/wine-tmp;QUORVEL_WINE=${CMAKE_CROSSCOMPILING_EMULATOR};QUORVEL_PANEL_BITS=${bits}"
        ENVIRONMENT_MODIFICATION "WINEPATH=unset:")
endforeach()
