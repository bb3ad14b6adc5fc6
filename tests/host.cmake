# The command-line host's suites.
if(TARGET hostaudio)
  add_library(hosttestfiles STATIC ${CMAKE_CURRENT_SOURCE_DIR}/AudioFiles.cpp)
  target_link_libraries(hosttestfiles PUBLIC tavlo_testsupport)

  tavlo_add_test(packet_cutter_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PacketCutterTest.cpp
                 LIBS hostaudio)
  tavlo_add_test(audio_decoder_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AudioDecoderTest.cpp
                 LIBS hostaudio hosttestfiles)
  tavlo_add_test(demo_song_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DemoSongTest.cpp
                 LIBS hostaudio)
endif()
