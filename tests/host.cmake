# The command-line host's and the decoding library's suites.
if(TARGET decoding)
  add_library(hosttestfiles STATIC ${CMAKE_CURRENT_SOURCE_DIR}/AudioFiles.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/ShellCommand.cpp ${CMAKE_CURRENT_SOURCE_DIR}/MeltRun.cpp)
  target_link_libraries(hosttestfiles PUBLIC tavlo_testsupport)
  if(TARGET musicanalyse)
    # Songs and the program's data files for them, for the suites of the other hosts.
    add_library(programreference STATIC ${CMAKE_CURRENT_SOURCE_DIR}/ProgramReference.cpp)
    target_link_libraries(programreference PUBLIC hosttestfiles decoding GTest::gtest)
    target_compile_definitions(programreference PRIVATE
      TAVLO_MUSICANALYSE="$<TARGET_FILE:musicanalyse>")
    add_dependencies(programreference musicanalyse)
  endif()

  tavlo_add_test(shell_command_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShellCommandTest.cpp
                 LIBS hosttestfiles)
  tavlo_add_test(audio_decoder_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AudioDecoderTest.cpp
                 LIBS decoding hosttestfiles)
  tavlo_add_test(split_decoding_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SplitDecodingTest.cpp
                 LIBS decoding hosttestfiles)
  tavlo_add_test(demo_song_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DemoSongTest.cpp
                 LIBS decoding)
  tavlo_add_test(wav_header_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WavHeaderCheckTest.cpp
                 LIBS decoding)
  tavlo_add_test(wav_file_reader_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WavFileReaderTest.cpp
                 LIBS decoding hosttestfiles)
endif()

if(TARGET hostcore)
  tavlo_add_test(output_paths_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OutputPathsTest.cpp
                 LIBS hostcore)
  tavlo_add_test(command_line_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CommandLineTest.cpp
                 LIBS hostcore)
  tavlo_add_test(start_order_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StartOrderTest.cpp
                 LIBS hostcore hosttestfiles)
  tavlo_add_test(duration_text_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DurationTextTest.cpp
                 LIBS hostcore)
endif()

# The program itself, run as a user runs it.
if(TARGET musicanalyse AND TARGET tavloregsvr)
  tavlo_add_test(musicanalyse_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MusicAnalyseTest.cpp
                 LIBS decoding hosttestfiles plotdrawing nlohmann_json::nlohmann_json)
  # Where an installation puts the module, as seen from the program's directory.
  file(RELATIVE_PATH installed_module_dir
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/tavlo)
  target_compile_definitions(musicanalyse_tests PRIVATE
    MUSICANALYSE_PROGRAM="$<TARGET_FILE:musicanalyse>"
    MUSICANALYSER_MODULE="$<TARGET_FILE:musicanalyser>"
    TAVLO_DECODER_MODULE="$<TARGET_FILE:tavlodecoder>"
    TAVLO_PLOT_MODULE="$<TARGET_FILE:tavloplot>"
    MUSICANALYSER_INSTALLED_DIR="${installed_module_dir}"
    TAVLO_REGISTRATION_TOOL="$<TARGET_FILE:tavloregsvr>"
    TAVLO_TEST_MODULE_NOVERSION="$<TARGET_FILE:tavlo_test_module_noversion>")
  add_dependencies(musicanalyse_tests musicanalyse musicanalyser tavlodecoder tavloplot
    tavloregsvr tavlo_test_module_noversion)
endif()

# The program's and the registration tool's messages, as a user meets them.
if(TARGET musicanalyse AND TARGET tavloregsvr)
  tavlo_add_test(musicanalyse_messages_tests
                 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MusicAnalyseMessagesTest.cpp
                 LIBS decoding hosttestfiles)
  target_compile_definitions(musicanalyse_messages_tests PRIVATE
    MUSICANALYSE_PROGRAM="$<TARGET_FILE:musicanalyse>"
    MUSICANALYSER_MODULE="$<TARGET_FILE:musicanalyser>"
    MUSICANALYSE_VERSION="${PROJECT_VERSION}"
    TAVLO_REGISTRATION_TOOL="$<TARGET_FILE:tavloregsvr>")
  add_dependencies(musicanalyse_messages_tests musicanalyse musicanalyser tavlodecoder
                   tavloregsvr)
endif()
