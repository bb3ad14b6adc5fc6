# Robustness suites: hostile values through the analysis, hostile files and streams through
# the host, faults while saving, a parallel batch; and the fuzz targets' regression runs.
tavlo_add_test(AnalysisHostileValuesTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AnalysisHostileValuesTest.cpp
  LIBS music)

tavlo_add_test(StaleTempFilesTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StaleTempFilesTest.cpp
  LIBS tavlocds5)

add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/fuzz ${CMAKE_CURRENT_BINARY_DIR}/fuzz)

# The suites that run the built program as a user does.
if(TARGET musicanalyse AND TARGET musicanalyser)
  add_library(reliability_testsupport STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/ChildProcess.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MusicAnalyseRun.cpp)
  target_link_libraries(reliability_testsupport PUBLIC tavlo_testsupport tavlocds5)
  target_compile_definitions(reliability_testsupport PUBLIC
    TAVLO_MUSICANALYSE="$<TARGET_FILE:musicanalyse>"
    TAVLO_FILTER_MODULE="$<TARGET_FILE:musicanalyser>"
    TAVLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(reliability_testsupport musicanalyse musicanalyser)

  tavlo_add_test(HostileInputTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HostileInputTest.cpp
    LIBS reliability_testsupport)
  # Ten hours of audio through a pipe: a long run, left out of the default run. It runs with
  # `ctest -C long -L long` (the "long" configuration is the only one that has it).
  add_executable(LongStreamTest ${CMAKE_CURRENT_SOURCE_DIR}/LongStreamTest.cpp)
  target_link_libraries(LongStreamTest PRIVATE reliability_testsupport GTest::gtest_main)
  add_test(NAME LongStreamTest COMMAND LongStreamTest CONFIGURATIONS long)
  set_tests_properties(LongStreamTest PROPERTIES LABELS long TIMEOUT 3600)

  tavlo_add_test(SaveFaultTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SaveFaultTest.cpp
    LIBS reliability_testsupport decoding hosttestfiles)
  tavlo_add_test(BatchLoadTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BatchLoadTest.cpp
    LIBS reliability_testsupport decoding hosttestfiles)
endif()

# Hostile names, links at the outputs and overlapping runs.
if(TARGET musicanalyse AND TARGET musicanalyser AND TARGET decoding)
  tavlo_add_test(HostileOutputTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HostileOutputTest.cpp
    LIBS reliability_testsupport decoding hosttestfiles nlohmann_json::nlohmann_json)
  # Inputs and diagnostic files that could wait forever; results on standard output.
  tavlo_add_test(BlockingInputTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BlockingInputTest.cpp
    LIBS reliability_testsupport decoding hosttestfiles)
  tavlo_add_test(ResultsOnStandardOutputTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ResultsOnStandardOutputTest.cpp
    LIBS reliability_testsupport decoding hosttestfiles nlohmann_json::nlohmann_json)
endif()

# Headers that claim gigabytes: peak memory against a normal run.
if(TARGET musicanalyse AND TARGET musicanalyser AND TARGET decoding)
  tavlo_add_test(HostileMemoryTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HostileMemoryTest.cpp
    LIBS reliability_testsupport hosttestfiles)
endif()
