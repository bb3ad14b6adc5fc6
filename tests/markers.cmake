# The markers for editors: timing, choosing, the golden files, and the writers against the
# programs that read their files (libxml2, melt, ffmpeg/ffprobe, Python's csv module).
if(NOT TARGET markers)
  return()
endif()
tavlo_add_test(marker_timing_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MarkerTimingTest.cpp
               LIBS markers)
tavlo_add_test(marker_choice_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MarkerChoiceTest.cpp
               LIBS markers)
tavlo_add_test(marker_golden_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MarkerGoldenTest.cpp
               LIBS markers tavlocds5)
target_compile_definitions(marker_golden_tests PRIVATE TAVLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

if(TARGET hosttestfiles)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MARKERTEST_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  add_library(markertestreading STATIC ${CMAKE_CURRENT_SOURCE_DIR}/MarkerReading.cpp)
  target_link_libraries(markertestreading PUBLIC markers hosttestfiles
                        PkgConfig::MARKERTEST_XML2 GTest::gtest nlohmann_json::nlohmann_json)
  tavlo_add_test(marker_writer_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MarkerWritersTest.cpp
                 LIBS markertestreading)
  tavlo_add_test(marker_reader_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MarkerReadersTest.cpp
                 LIBS markertestreading)
endif()

# The program's --markers and --from-data, run as a user runs them (the support library comes
# from the reliability fragment, under the same condition).
if(TARGET musicanalyse AND TARGET musicanalyser AND TARGET hosttestfiles)
  tavlo_add_test(marker_export_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MarkerExportTest.cpp
                 LIBS reliability_testsupport hosttestfiles)
endif()
