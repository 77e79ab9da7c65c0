# quorvel_add_driver(<target> OUTPUT_DIRECTORY <dir> SOURCES <file>... [DEFINITIONS <def>...])
#
# A driver library for the panel: libDriver.so (Driver.dll on Windows) in <dir>,
# a module that is only ever loaded by name, exporting the four entries of
# Driver.h and nothing else.
function(quorvel_add_driver target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY" "SOURCES;DEFINITIONS")
    add_library(${target} MODULE ${arg_SOURCES})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME Driver
        LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
    )
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
    endif()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/drivers/include)
    target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
    # The sanitizers' runtime is the program's, so their drivers leave it undefined.
    if(NOT QUORVEL_SANITIZE AND NOT MSVC)
        target_link_options(${target} PRIVATE LINKER:--no-undefined)
    endif()
endfunction()
