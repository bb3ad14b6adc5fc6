# Robustness suites: hostile values through the analysis, hostile files and streams through
# the host, faults while saving, a parallel batch; and the fuzz targets' regression runs.
tavlo_add_test(AnalysisHostileValuesTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AnalysisHostileValuesTest.cpp
  LIBS music)

add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/fuzz ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
