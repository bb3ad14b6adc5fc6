# The analysis data store's suites.
find_package(nlohmann_json 3.10 REQUIRED)

tavlo_add_test(TimedDataBaseTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TimedDataBaseTest.cpp
  LIBS tavlocds5)
tavlo_add_test(MusicAnalysisDSTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MusicAnalysisDSTest.cpp
  LIBS tavlocds5 nlohmann_json::nlohmann_json)
tavlo_add_test(MusicAnalysisDSLoadTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MusicAnalysisDSLoadTest.cpp
  LIBS tavlocds5 nlohmann_json::nlohmann_json)
tavlo_add_test(MusicAnalysisDSAtomicSaveTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MusicAnalysisDSAtomicSaveTest.cpp
  LIBS tavlocds5)
tavlo_add_test(LabelTrackTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LabelTrackTest.cpp
  LIBS tavlocds5)
tavlo_add_test(AtomicFileWriteIdentityTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AtomicFileWriteIdentityTest.cpp
  LIBS tavlocds5)
tavlo_add_test(AtomicFileWriteTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AtomicFileWriteTest.cpp
  LIBS tavlocds5)
