# The filter host's suites: the downmix, the input pin, the analyser object, the module and
# the streaming through a graph.
add_library(filter_testsupport STATIC ${CMAKE_CURRENT_SOURCE_DIR}/PcmPushSource.cpp)
target_include_directories(filter_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(filter_testsupport PUBLIC platform)

tavlo_add_test(DownmixToMonoTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DownmixToMonoTest.cpp
  LIBS musicanalyser_core)
tavlo_add_test(MusicAnalyserInputPinTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MusicAnalyserInputPinTest.cpp
  LIBS musicanalyser_core filter_testsupport)
tavlo_add_test(MusicAnalyserTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MusicAnalyserTest.cpp
  LIBS musicanalyser_core filter_testsupport)
tavlo_add_test(LoudnessScaleChoiceTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LoudnessScaleChoiceTest.cpp
  LIBS musicanalyser_core filter_testsupport)
tavlo_add_test(FilterCompletionTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FilterCompletionTest.cpp
  LIBS musicanalyser_core filter_testsupport)
tavlo_add_test(FilterConcurrencyTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FilterConcurrencyTest.cpp
  LIBS musicanalyser_core filter_testsupport)

# The suites that load the built module from its path, as a host does.
tavlo_add_test(FilterModuleTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FilterModuleTest.cpp
  LIBS platform)
tavlo_add_test(FilterStreamingTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FilterStreamingTest.cpp
  LIBS music tavlocds5 filter_testsupport)
foreach(suite FilterModuleTest FilterStreamingTest)
  target_compile_definitions(${suite} PRIVATE
    TAVLO_FILTER_MODULE_PATH="$<TARGET_FILE:musicanalyser>")
  add_dependencies(${suite} musicanalyser)
endforeach()
