# The COM and DirectShow stand-in's suites, with two tiny modules to load by path.
add_library(tavlo_test_module MODULE ${CMAKE_CURRENT_SOURCE_DIR}/TestModule.cpp)
target_link_libraries(tavlo_test_module PRIVATE comserver platform)
add_library(tavlo_test_module_noversion MODULE
  ${CMAKE_CURRENT_SOURCE_DIR}/TestModuleWithoutVersion.cpp)
target_link_libraries(tavlo_test_module_noversion PRIVATE comserver platform)

tavlo_add_test(platform_com_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CUnknownTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ClassFactoryTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/GuidTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ThreadStartTest.cpp
  LIBS platform)

tavlo_add_test(platform_module_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FilterRegistryTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/ComModuleTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/VersionInfoTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/RegisterServerToolTest.cpp
  LIBS platform)
add_dependencies(platform_module_tests tavlo_test_module tavlo_test_module_noversion tavloregsvr)
target_compile_definitions(platform_module_tests PRIVATE
  TAVLO_TEST_MODULE="$<TARGET_FILE:tavlo_test_module>"
  TAVLO_TEST_MODULE_NOVERSION="$<TARGET_FILE:tavlo_test_module_noversion>"
  TAVLO_REGSVR="$<TARGET_FILE:tavloregsvr>")

tavlo_add_test(platform_dshow_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MediaTypeTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/MediaSampleTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/FilterGraphTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/PosPassThruTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/DShowTestFilters.cpp
  LIBS platform)
