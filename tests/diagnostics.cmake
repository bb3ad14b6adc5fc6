tavlo_add_test(diagnostics_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WriteDebugLogTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ReportAssertFailureTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/PathExistsTest.cpp
  LIBS diagnostics)
tavlo_add_test(platform_basics_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HostPathTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/PathStripTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/WideStringTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/DebugBreakTest.cpp
  LIBS platform)
