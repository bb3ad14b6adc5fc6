# What `cmake --install` gives hosts and users, checked in a temporary prefix.
if(TARGET musicanalyse AND TARGET musicanalyser)
  add_test(NAME InstallTest COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check-install
    ${PROJECT_BINARY_DIR} "${CMAKE_CXX_FLAGS}")
  set_tests_properties(InstallTest PROPERTIES TIMEOUT 600)
endif()

# Every ELF file the build made: no RUNPATH or RPATH element that names the current directory.
add_test(NAME BuildTreeRunpathTest
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check-runpaths ${PROJECT_BINARY_DIR})
