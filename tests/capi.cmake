# The C entry point library: its results against the program's, its errors, its threads.
if(TARGET tavloanalysis AND TARGET musicanalyse AND TARGET decoding)
  tavlo_add_test(analysis_library_tests
                 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AnalysisLibraryTest.cpp
                 LIBS tavloanalysis programreference)
endif()
