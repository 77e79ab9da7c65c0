# The tables of a Windows program or DLL, as objdump -p prints them: what
# cmake/windows_deploy.cmake and the tests that check its folder read.
#
#   include(pe_tables.cmake)
#   quorvel_pe_dump(<objdump> <file> <variable>)       objdump -p's text; fatal when unreadable
#   quorvel_pe_imports(<dump> <variable>)              the names of the DLLs it imports
#   quorvel_pe_exports(<dump> <variable>)              the names it exports

function(quorvel_pe_dump objdump file variable)
    execute_process(COMMAND ${objdump} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${objdump} cannot read ${file}")
    endif()
    set(${variable} "${dump}" PARENT_SCOPE)
endfunction()

function(quorvel_pe_imports dump variable)
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^DLL Name: " "" name "${line}")
        list(APPEND names "${name}")
    endforeach()
    set(${variable} "${names}" PARENT_SCOPE)
endfunction()

function(quorvel_pe_exports dump variable)
    # The name table: lines such as "	[   0] close" after its heading.
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\] [^\n]+\n)*)" table "${dump}")
    # Brackets would upset CMake's lists, so they go before the split.
    string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\] ([^\n]+)\n" "\\1;" names "${CMAKE_MATCH_1}")
    list(FILTER names EXCLUDE REGEX "^$")
    set(${variable} "${names}" PARENT_SCOPE)
endfunction()
