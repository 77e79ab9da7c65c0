# Cross-builds 32-bit Windows programs with Debian's g++-mingw-w64-i686, for
# the boards whose Driver.dll is 32-bit, which a 64-bit program cannot load:
#
#   cmake -S . -B build/windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake \
#       -DQUORVEL_QT_PREFIX=<a 32-bit Qt for Windows>
#
# (the "windows32" preset), or without the window, and so without Qt, with
# -DQUORVEL_WITH_WINDOW=OFF. The tests run under 32-bit Wine (wine32:i386).
#
# The programs and libraries share one C++ runtime, the DLLs beside the
# program (libgcc_s_dw2-1.dll, libstdc++-6.dll): GCC's 32-bit unwinder knows
# only the frames that its own copy of the runtime registered, so an exception
# cannot leave a DLL that has a runtime of its own, and a driver's exception
# would abort the program. The runtime linked into each, the 64-bit builds'
# default, is refused.
option(QUORVEL_MINGW_STATIC_RUNTIME "Link the C++ runtime into each program and library (64-bit Windows only)" OFF)
if(QUORVEL_MINGW_STATIC_RUNTIME)
    message(FATAL_ERROR "QUORVEL_MINGW_STATIC_RUNTIME=ON cannot work for 32-bit Windows: "
        "GCC's 32-bit unwinder knows only the frames of its own copy of the C++ runtime, so an "
        "exception could not leave a driver's DLL with a runtime of its own, and would abort the "
        "program. Configure with -DQUORVEL_MINGW_STATIC_RUNTIME=OFF, this toolchain's default.")
endif()
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
