# What the Windows builds share, 64-bit and 32-bit: the file that includes this
# one names the processor and the compilers' triplet (x86_64-w64-mingw32 or
# i686-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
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

# Debian's Wine keeps its loaders off PATH: wine64 runs 64-bit programs, wine
# (from wine32:i386) 32-bit ones.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
    find_program(QUORVEL_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
else()
    find_program(QUORVEL_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
endif()
if(QUORVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_WINE})
endif()
