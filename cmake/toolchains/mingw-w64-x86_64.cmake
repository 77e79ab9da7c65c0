# Cross-builds Windows programs (64-bit) with Debian's g++-mingw-w64-x86-64:
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#       -DQUORVEL_QT_PREFIX=<a Qt for Windows> -DQUORVEL_MINGW_STATIC_RUNTIME=OFF
#
# (the "windows" preset), or without the window, and so without Qt, with
# -DQUORVEL_WITH_WINDOW=OFF. The tests then run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
# The POSIX thread model gives the full C++ thread library, which GoogleTest uses.
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
# A Qt for Windows (scripts/qt-windows builds one) is searched as part of the
# target's root, and its tools are the host Qt's, of the same version.
set(QUORVEL_QT_PREFIX "" CACHE PATH "A Qt 6 built for Windows, for the panel")
if(QUORVEL_QT_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVEL_QT_PREFIX})
    list(APPEND CMAKE_PREFIX_PATH ${QUORVEL_QT_PREFIX})
    set(QT_HOST_PATH /usr CACHE PATH "The host Qt, whose moc, rcc and uic the build runs")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# By default the compiler's own runtime goes into each program and library, so
# they need no DLL of MinGW's beside them. Qt's DLLs, and the panel built on
# them, share one runtime instead: libstdc++-6.dll and its companions.
option(QUORVEL_MINGW_STATIC_RUNTIME "Link the C++ runtime into each program and library" ON)
if(QUORVEL_MINGW_STATIC_RUNTIME)
    set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
    set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
    set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
endif()

find_program(WINE64 NAMES wine64 wine PATHS /usr/lib/wine)
if(WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE64})
endif()
