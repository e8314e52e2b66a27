# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread model, whose
# libstdc++ has std::thread and std::mutex), linking everything statically so that the programs
# need no DLL beside them, and running the Windows programs of the tests under Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DROVAN_WINDOWS_DEPS=PREFIX -DROVAN_HOST_TOOLS=HOST_BUILD
#
# ROVAN_WINDOWS_DEPS is the prefix tools/build-windows-deps installs the cross-built libraries
# into (it prints it); ROVAN_HOST_TOOLS is a build folder of this project for this machine, whose
# data generators the cross build runs (CMakeLists.txt). tools/build-windows-deps uses this file
# without ROVAN_HOST_TOOLS to build the libraries themselves.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROVAN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROVAN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROVAN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ROVAN_MINGW_TRIPLET}-windres)

# The toolchain file is read again for every try_compile project, which sees the cache but not
# the variables set on the command line: keep the prefix in the cache and pass it on.
set(ROVAN_WINDOWS_DEPS "${ROVAN_WINDOWS_DEPS}" CACHE PATH
    "Prefix of the cross-built libraries (tools/build-windows-deps)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROVAN_WINDOWS_DEPS)

# Headers, libraries and CMake package files come from the mingw-w64 system root (the C and C++
# runtimes, the Windows API, zlib) and the libraries' prefix, never from this machine's own;
# programs (Wine, Python, zip) come from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ROVAN_MINGW_TRIPLET})
if(ROVAN_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${ROVAN_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static linking: the C and C++ runtimes and winpthread go into each program, and zlib is the
# archive (libz.a), not the import library of zlib1.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs and anything else CMake runs that was built for Windows run under Wine.
find_program(ROVAN_WINE NAMES wine)
if(ROVAN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ROVAN_WINE}")
endif()
