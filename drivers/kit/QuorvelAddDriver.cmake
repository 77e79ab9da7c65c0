# quorvel_add_driver(<target> SOURCES <file>... [OUTPUT_DIRECTORY <dir>]
#                    [OWN_DECLARATIONS])
#
# A driver library for the Quorvel demo panel: libDriver.so (Driver.dll on
# Windows), a module that is only ever loaded by name, never linked. Its
# sources include <Driver.h> and define the four entries; nothing else is
# exported, even from static libraries linked into it. OWN_DECLARATIONS is
# for a driver whose entries are not Driver.h's (another calling convention),
# or not all four: on Windows it exports what it marks __declspec(dllexport),
# by those names.
function(quorvel_add_driver target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_DECLARATIONS" "OUTPUT_DIRECTORY" "SOURCES")
    if(NOT arg_SOURCES)
        message(FATAL_ERROR "quorvel_add_driver(${target}): no SOURCES")
    endif()
    add_library(${target} MODULE ${arg_SOURCES})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME Driver
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
    )
    if(arg_OUTPUT_DIRECTORY)
        set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
    endif()
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
    endif()
    target_link_libraries(${target} PRIVATE Quorvel::Driver)

    if(WIN32 AND CMAKE_C_COMPILER_ID MATCHES "GNU|Clang" AND NOT arg_OWN_DECLARATIONS)
        # The entries under symbols of their own, exported under their names
        # (Driver.h says why).
        target_compile_definitions(${target} PRIVATE QUORVEL_DRIVER_ENTRY_SYMBOLS)
        target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/driver.def)
    endif()

    if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32 AND NOT APPLE)
        # The export list holds the four entries; everything else is local.
        set(exports ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/driver.map)
        target_link_options(${target} PRIVATE LINKER:--version-script=${exports})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
        # Every name the driver uses is resolved when it is linked, not when
        # the panel loads it; under the sanitizers, whose runtime is the
        # program's, that cannot be.
        get_directory_property(link_options LINK_OPTIONS)
        if(NOT "${CMAKE_C_FLAGS};${CMAKE_CXX_FLAGS};${CMAKE_MODULE_LINKER_FLAGS};${link_options}"
                MATCHES "-fsanitize")
            target_link_options(${target} PRIVATE LINKER:--no-undefined)
        endif()
    endif()
endfunction()
