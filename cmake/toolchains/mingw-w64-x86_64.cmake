# Cross-builds Windows programs (64-bit) with Debian's g++-mingw-w64-x86-64:
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#       -DQUORVEL_QT_PREFIX=<a Qt for Windows> -DQUORVEL_MINGW_STATIC_RUNTIME=OFF
#
# (the "windows" preset), or without the window, and so without Qt, with
# -DQUORVEL_WITH_WINDOW=OFF. The tests then run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
