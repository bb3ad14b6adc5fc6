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
