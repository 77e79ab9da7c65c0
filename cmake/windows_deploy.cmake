cmake_minimum_required(VERSION 3.25)
# Makes FOLDER a Windows program folder that runs as it is: the platform
# plugin PLUGIN, when one is given, goes into its platforms/, and every DLL
# that its programs, libraries and plugins import, and the DLLs those import
# in turn, is copied into it from the first of SEARCH that has it. A DLL that
# none has is the system's (KERNEL32.dll, USER32.dll, ...) and stays out. What
# is copied is stripped of its symbols and debugging sections with STRIP: a
# user runs the DLLs, and debugs with the originals.
#
#   cmake -D OBJDUMP=... -D STRIP=... -D FOLDER=... [-D PLUGIN=...] -D SEARCH="dir;dir" -P windows_deploy.cmake

include(${CMAKE_CURRENT_LIST_DIR}/pe_tables.cmake)

# Copies `from` to `to`, stripped; `to` is left as it is when it is that already.
function(copy_stripped from to)
    execute_process(COMMAND ${STRIP} --strip-unneeded -o "${to}.stripped" "${from}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${STRIP} cannot strip ${from}")
    endif()
    file(COPY_FILE "${to}.stripped" "${to}" ONLY_IF_DIFFERENT)
    file(REMOVE "${to}.stripped")
endfunction()

if(PLUGIN)
    cmake_path(GET PLUGIN FILENAME plugin)
    file(MAKE_DIRECTORY "${FOLDER}/platforms")
    copy_stripped("${PLUGIN}" "${FOLDER}/platforms/${plugin}")
endif()
file(GLOB_RECURSE pending LIST_DIRECTORIES false "${FOLDER}/*.exe" "${FOLDER}/*.dll")
set(seen)
while(pending)
    list(POP_FRONT pending binary)
    quorvel_pe_dump(${OBJDUMP} ${binary} dump)
    quorvel_pe_imports("${dump}" imports)
    foreach(name IN LISTS imports)
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${key})
        foreach(dir IN LISTS SEARCH)
            if(EXISTS "${dir}/${name}")
                copy_stripped("${dir}/${name}" "${FOLDER}/${name}")
                list(APPEND pending "${FOLDER}/${name}")
                break()
            endif()
        endforeach()
    endforeach()
endwhile()
