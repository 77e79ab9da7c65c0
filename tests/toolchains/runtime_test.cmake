cmake_minimum_required(VERSION 3.25)
# The C++ runtime that each Windows toolchain file chooses, read by a project
# of nothing but the toolchain: by default, for each width, the one with which
# a driver's exception reaches the program; what cannot work, refused with its
# reason.
#
#   cmake -D TOOLCHAINS=.../cmake/toolchains -D WORK=<a folder of its own> -P runtime_test.cmake

# check(CASE TOOLCHAIN EXPECTED [OPTION...]): EXPECTED is "static" (the runtime
# linked into each program and library), "shared", or a part of the refusal.
function(check case toolchain expected)
    file(REMOVE_RECURSE ${WORK})
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/probe -B ${WORK} -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAINS}/${toolchain}.cmake ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(REMOVE_RECURSE ${WORK})
    # CMake folds a long message over lines.
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    if(expected STREQUAL "static")
        set(wanted "static runtime: ON; libraries linked with: -static\n")
    elseif(expected STREQUAL "shared")
        set(wanted "static runtime: OFF; libraries linked with: \n")
    endif()
    if(DEFINED wanted)
        string(FIND "${out}" "${wanted}" at)
        set(passed FALSE)
        if(status EQUAL 0 AND at GREATER -1)
            set(passed TRUE)
        endif()
    else()
        string(FIND "${err}" "${expected}" at)
        set(passed FALSE)
        if(NOT status EQUAL 0 AND at GREATER -1)
            set(passed TRUE)
        endif()
    endif()
    if(passed)
        message(STATUS "ok: ${case}")
    else()
        message(SEND_ERROR "${case}: expected ${expected}; the configuration ended with ${status}:\n${out}${err}")
    endif()
endfunction()

check("32-bit, by default" mingw-w64-i686 shared)
check("32-bit, asked for the shared runtime" mingw-w64-i686 shared -DQUORVEL_MINGW_STATIC_RUNTIME=OFF)
check("32-bit, asked for the runtime linked in" mingw-w64-i686
    "QUORVEL_MINGW_STATIC_RUNTIME=ON cannot work for 32-bit Windows" -DQUORVEL_MINGW_STATIC_RUNTIME=ON)
check("64-bit, by default" mingw-w64-x86_64 static)
check("64-bit, asked for the shared runtime" mingw-w64-x86_64 shared -DQUORVEL_MINGW_STATIC_RUNTIME=OFF)
