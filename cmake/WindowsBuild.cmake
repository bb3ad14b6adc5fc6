# What the Windows build adds to the common flags: programs and DLLs linked with -static, so
# that they import system DLLs only (no libstdc++, libgcc or libwinpthread DLLs beside them),
# Unicode Win32 declarations, and no PIC flags (every Windows image is relocatable).
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
# INITGUID: every identifier a unit uses is defined there (once per image, selectany).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 INITGUID
  _POSIX_THREAD_SAFE_FUNCTIONS __USE_MINGW_ANSI_STDIO=1)
add_link_options(-static)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsHeaderOnly.cmake)
# The system's counterparts of the stand-in's headers (platform/CMakeLists.txt) come before
# any other project include directory, in every target.
include_directories(BEFORE ${CMAKE_CURRENT_LIST_DIR}/../platform/win32/include)
# DLLs and programs side by side in bin/: the loader finds a program's DLLs beside it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
