# The program on Windows: a GUI program, with no console window, its icon in
# its resources, and a folder beside it that runs as it is: Qt's DLLs, the
# platform plugin and the C++ runtime, as the program's imports list them.
set_target_properties(quorvel-demo PROPERTIES WIN32_EXECUTABLE ON)
include(${PROJECT_SOURCE_DIR}/cmake/windows_version.cmake)
quorvel_windows_version(quorvel-demo "Quorvel demo, a control panel for a board's outputs and inputs")

# The icon as Windows wants it, from the same XPM, by Qt's own ICO writer on
# the building machine (host/); Qt's windows take the resource named IDI_ICON1
# as theirs.
include(ExternalProject)
ExternalProject_Add(host-icon-convert
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/host
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/host
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/host/icon_convert
)
add_custom_command(OUTPUT quorvel-demo.ico
    COMMAND ${CMAKE_CURRENT_BINARY_DIR}/host/icon_convert ${CMAKE_CURRENT_SOURCE_DIR}/quorvel-demo.xpm quorvel-demo.ico
    DEPENDS quorvel-demo.xpm host-icon-convert ${CMAKE_CURRENT_SOURCE_DIR}/icon_convert.cpp
    COMMENT "Writing the icon as an ICO"
)
file(CONFIGURE OUTPUT icon.rc CONTENT "IDI_ICON1 ICON \"${CMAKE_CURRENT_BINARY_DIR}/quorvel-demo.ico\"\n")
target_sources(quorvel-demo PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/icon.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/icon.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/quorvel-demo.ico)

# What windeployqt would copy, listed from the imports, stripped.
include(${PROJECT_SOURCE_DIR}/cmake/windows_folder.cmake)
set(folder $<TARGET_FILE_DIR:quorvel-demo>)
quorvel_windows_folder(${folder}
    PLUGIN $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
    SEARCH $<TARGET_FILE_DIR:Qt6::Core>
    DEPENDS quorvel-demo quorvel-io simulated)
if(TARGET modbus)
    add_dependencies(windows-folder modbus)
endif()
# The copied DLLs; the simulated board's Driver.dll is installed with its target.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ DESTINATION ${CMAKE_INSTALL_BINDIR}
    FILES_MATCHING PATTERN "*.dll" PATTERN "Driver.dll" EXCLUDE)

# The release: build/<preset>/package/quorvel-demo-<version>-win64/ (-win32),
# the program folder with the user's guide and the licences, which the zip
# holds and the installer installs; scripts/package-windows collects both.
math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
if(bits EQUAL 64)
    set(mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)
else()
    set(mingw_copyright /usr/share/doc/mingw-w64-i686-dev/copyright)
endif()
set(release_name ${PROJECT_NAME}-${PROJECT_VERSION}-win${bits})
set(release_stage ${PROJECT_BINARY_DIR}/package/${release_name})
set(QUORVEL_WINDOWS_STAGE ${release_stage} CACHE INTERNAL "")
set(QUORVEL_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/package/${release_name}.zip CACHE INTERNAL "")
set(QUORVEL_WINDOWS_SETUP ${PROJECT_BINARY_DIR}/package/${release_name}-setup.exe CACHE INTERNAL "")
set(guide ${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt)
# Made again when a program, a driver, the guide or a script changes.
set(release_inputs $<TARGET_FILE:quorvel-demo> $<TARGET_FILE:quorvel-io> $<TARGET_FILE:simulated>
    ${guide} ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/windows_stage.cmake
    ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)
if(TARGET modbus)
    list(APPEND release_inputs $<TARGET_FILE:modbus> ${PROJECT_SOURCE_DIR}/packaging/windows/modbus.conf)
endif()
add_custom_command(OUTPUT ${release_stage}.stamp
    COMMAND ${CMAKE_COMMAND} -D FOLDER=${folder} -D STAGE=${release_stage} -D GUIDE=${guide}
        -D LICENSE=${PROJECT_SOURCE_DIR}/LICENSE -D MINGW_COPYRIGHT=${mingw_copyright}
        -P ${PROJECT_SOURCE_DIR}/cmake/windows_stage.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${release_stage}.stamp
    DEPENDS ${release_inputs}
    COMMENT "Gathering ${release_name}"
    VERBATIM
)
add_custom_command(OUTPUT ${QUORVEL_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -D STAGE=${release_stage} -D ZIP=${QUORVEL_WINDOWS_ZIP}
        -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
    DEPENDS ${release_stage}.stamp ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
    COMMENT "Writing ${release_name}.zip"
    VERBATIM
)
# The installer, by Debian's makensis (packaging/windows/quorvel-demo.nsi).
find_program(QUORVEL_MAKENSIS makensis)
if(NOT QUORVEL_MAKENSIS)
    message(FATAL_ERROR "makensis not found: install Debian's nsis (scripts/deps windows does)")
endif()
set(setup_script ${PROJECT_SOURCE_DIR}/packaging/windows/quorvel-demo.nsi)
add_custom_command(OUTPUT ${QUORVEL_WINDOWS_SETUP}
    COMMAND ${CMAKE_COMMAND} -D MAKENSIS=${QUORVEL_MAKENSIS} -D SCRIPT=${setup_script} -D FOLDER=${release_stage}
        -D VERSION=${PROJECT_VERSION} -D BITS=${bits} "-D VENDOR=${QUORVEL_VENDOR}"
        -D ICON=${CMAKE_CURRENT_BINARY_DIR}/quorvel-demo.ico -D OUT=${QUORVEL_WINDOWS_SETUP}
        -P ${PROJECT_SOURCE_DIR}/cmake/windows_installer.cmake
    DEPENDS ${release_stage}.stamp ${setup_script} ${PROJECT_SOURCE_DIR}/cmake/windows_installer.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/quorvel-demo.ico
    COMMENT "Writing ${release_name}-setup.exe"
    VERBATIM
)
add_custom_target(windows-release ALL DEPENDS ${QUORVEL_WINDOWS_ZIP} ${QUORVEL_WINDOWS_SETUP})
add_dependencies(windows-release windows-folder)
