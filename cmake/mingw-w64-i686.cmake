# Cross build for 32-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-i686).
#
# The win32 thread model is used: its run time links statically with no extra DLL (the posix
# model would pull in libwinpthread). The program starts no thread, so nothing is lost.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ENUMCHECK_MINGW_TRIPLET i686-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${ENUMCHECK_MINGW_TRIPLET}-gcc-win32 ${ENUMCHECK_MINGW_TRIPLET}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ENUMCHECK_MINGW_TRIPLET}-g++-win32 ${ENUMCHECK_MINGW_TRIPLET}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ENUMCHECK_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ENUMCHECK_MINGW_TRIPLET})
# Programs run on the build machine; headers and libraries come from the SDK only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C and C++ run times are linked in, so it needs no DLL
# beyond the system's. Release builds are stripped.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
