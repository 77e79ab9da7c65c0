cmake_minimum_required(VERSION 3.25)
# Makes FOLDER a Windows program folder that runs as it is: every DLL that
# its programs, libraries and plugins import, and the DLLs those import in
# turn, is copied into it from the first of SEARCH that has it. A DLL that
# none has is the system's (KERNEL32.dll, USER32.dll, ...) and stays out.
#
#   cmake -D OBJDUMP=... -D FOLDER=... -D SEARCH="dir;dir" -P windows_deploy.cmake
file(GLOB_RECURSE pending LIST_DIRECTORIES false "${FOLDER}/*.exe" "${FOLDER}/*.dll")
set(seen)
while(pending)
    list(POP_FRONT pending binary)
    execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} cannot read ${binary}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: ([^\r\n]+)$" "\\1" name "${import}")
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${key})
        foreach(dir IN LISTS SEARCH)
            if(EXISTS "${dir}/${name}")
                file(COPY_FILE "${dir}/${name}" "${FOLDER}/${name}" ONLY_IF_DIFFERENT)
                list(APPEND pending "${FOLDER}/${name}")
                break()
            endif()
        endforeach()
    endforeach()
endwhile()
