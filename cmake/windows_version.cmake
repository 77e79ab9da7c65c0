# quorvel_windows_version(<target> <description>)
#
# Gives the Windows program <target> its version resource: the project's
# version, as file and product version, its vendor, and <description>.
function(quorvel_windows_version target description)
    set(QUORVEL_RC_NAME ${target})
    set(QUORVEL_RC_FILE ${target}.exe)
    set(QUORVEL_RC_DESCRIPTION "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_version.rc.in
        ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()
