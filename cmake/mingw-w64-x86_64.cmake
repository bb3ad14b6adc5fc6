# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (posix thread model).
#   cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVLO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVLO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVLO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVLO_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross tree only; the build machine's /usr/include
# never reaches a Windows compile.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine (tests, registration).
find_program(TAVLO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TAVLO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVLO_WINE64})
endif()
