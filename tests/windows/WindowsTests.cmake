# The suites of the Windows build, run under Wine by CTest (the toolchain file makes Wine
# the emulator; the caller gives WINEPREFIX, scripts/test-windows a temporary one).
#
# GoogleTest is built from Debian's source package with the cross compilers.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

add_library(tavlo_testsupport STATIC ${CMAKE_CURRENT_SOURCE_DIR}/TestSupport.cpp)
target_include_directories(tavlo_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavlo_testsupport PUBLIC platform gtest)

# The decoding room's demo song generator (no FFmpeg, no POSIX),
# which the engine suites use; the room itself is not built for Windows.
set(decoding_dir ${PROJECT_SOURCE_DIR}/decoding)
add_library(decodingcore STATIC
  ${decoding_dir}/DemoSong.cpp)
target_include_directories(decodingcore PUBLIC ${decoding_dir})

# Suites of the platform-free fragments that test what only the stand-in or POSIX has.
set(tavlo_windows_skipped_suites
  platform_basics_tests          # the stand-in's drive-C mapping, UTF-32 strings, debugger
  MmioTest                       # the stand-in's mmio functions (WinMM is the system's here)
  MusicAnalysisDSAtomicSaveTest  # POSIX modes, links, signals and resource limits
  AtomicFileWriteTest            # POSIX links, pipes and modes (Win32: windows/Win32AtomicFileWriteTest)
  RegularFileTest                # POSIX FIFOs and devices
)

# Sources of mixed suites that test what only the stand-in has.
set(tavlo_windows_skipped_sources
  ReportAssertFailureTest.cpp  # the stand-in's message box answers through a test seam
)

# Suites of the store's inner parts, which tavlocds5.dll does not export: they link the store
# as a static library.
set(tavlo_windows_internal_datastore_suites LabelTrackTest AtomicFileWriteIdentityTest)

# Every suite uses "C:\TavloDebug", which on Windows is one directory for all: one at a time.
function(tavlo_add_test name)
  if(name IN_LIST tavlo_windows_skipped_suites)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  foreach(skipped ${tavlo_windows_skipped_sources})
    list(FILTER T_SOURCES EXCLUDE REGEX "(^|/)${skipped}$")
  endforeach()
  list(TRANSFORM T_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  if(name IN_LIST tavlo_windows_internal_datastore_suites)
    list(TRANSFORM T_LIBS REPLACE "^tavlocds5$" tavlocds5_internal)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tavlo_testsupport gtest_main gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 RESOURCE_LOCK drive_c_debug)
endfunction()

foreach(fragment datastore diagnostics music_analysis music_engine)
  include(${CMAKE_CURRENT_SOURCE_DIR}/${fragment}.cmake)
endforeach()

add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/windows)
