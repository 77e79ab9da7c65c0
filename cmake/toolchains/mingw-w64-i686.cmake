# Cross-builds 32-bit Windows programs with Debian's g++-mingw-w64-i686, for
# the boards whose Driver.dll is 32-bit, which a 64-bit program cannot load:
# the "windows32" preset. The tests run under 32-bit Wine (wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
