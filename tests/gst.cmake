# The GStreamer element's suites: in a GstHarness, and in real pipelines beside musicanalyse.
if(TARGET gstmusicanalyser AND TARGET musicanalyse AND TARGET decoding)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GSTCHECK REQUIRED IMPORTED_TARGET gstreamer-check-1.0 gstreamer-1.0)
  add_library(gsttestsupport STATIC ${CMAKE_CURRENT_SOURCE_DIR}/GstTestSupport.cpp)
  target_link_libraries(gsttestsupport PUBLIC programreference PkgConfig::GSTCHECK GTest::gtest)
  target_compile_definitions(gsttestsupport PRIVATE
    TAVLO_GST_PLUGIN_DIR="$<TARGET_FILE_DIR:gstmusicanalyser>"
    TAVLO_GST_REGISTRY="${CMAKE_CURRENT_BINARY_DIR}/gst-registry.bin")
  add_dependencies(gsttestsupport gstmusicanalyser)

  tavlo_add_test(gst_musicanalyser_tests
                 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GstMusicAnalyserTest.cpp
                 LIBS gsttestsupport tavlocds5)
  tavlo_add_test(song_location_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SongLocationTest.cpp
                 LIBS gstmusicanalyser_core)
  tavlo_add_test(gst_pipeline_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GstPipelineTest.cpp
                 LIBS gsttestsupport)
  target_compile_definitions(gst_pipeline_tests PRIVATE
    TAVLO_CMAKE="${CMAKE_COMMAND}" TAVLO_BUILD_DIR="${PROJECT_BINARY_DIR}"
    TAVLO_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
endif()
