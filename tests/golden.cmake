# The whole pipeline against the stored reference data files in tests/golden/. The support
# libraries come from the host and reliability fragments, under the same conditions.
if(TARGET musicanalyse AND TARGET musicanalyser AND TARGET decoding)
  tavlo_add_test(GoldenDataTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GoldenDataTest.cpp
    LIBS reliability_testsupport decoding hosttestfiles)
endif()
