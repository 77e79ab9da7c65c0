# quorvel_windows_folder(FOLDER [PLUGIN PLUGIN] [SEARCH DIR...] [DEPENDS TARGET...])
#
# The target windows-folder, built with all after the DEPENDS targets, which
# makes FOLDER a Windows program folder that runs as it is
# (cmake/windows_deploy.cmake): the DLLs that its programs and libraries
# import are copied beside them from the first of the SEARCH folders and the
# folders of MinGW-w64's C++ runtime that has each; the platform plugin
# PLUGIN, when one is given, goes into its platforms/.
function(quorvel_windows_folder folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" PLUGIN "SEARCH;DEPENDS")
    set(search ${arg_SEARCH})
    foreach(dll libstdc++-6.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        cmake_path(GET path PARENT_PATH dir)
        list(APPEND search ${dir})
    endforeach()
    list(JOIN search "$<SEMICOLON>" search)
    set(plugin)
    if(arg_PLUGIN)
        set(plugin -D PLUGIN=${arg_PLUGIN})
    endif()
    add_custom_target(windows-folder ALL
        COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D STRIP=${CMAKE_STRIP} -D FOLDER=${folder}
            ${plugin} "-DSEARCH=${search}" -P ${PROJECT_SOURCE_DIR}/cmake/windows_deploy.cmake
        COMMENT "Copying the DLLs the programs import beside them"
        VERBATIM
    )
    if(arg_DEPENDS)
        add_dependencies(windows-folder ${arg_DEPENDS})
    endif()
endfunction()
