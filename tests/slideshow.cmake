# musicshow's suites: its planning alone, and the program run as a user runs it, its videos
# and projects looked at with FFmpeg and melt.
if(TARGET showcore)
  tavlo_add_test(show_planning_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShowPlanningTest.cpp
                 LIBS showcore)
endif()

if(TARGET musicshow AND TARGET hosttestfiles)
  tavlo_add_test(musicshow_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MusicShowTest.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/ChildProcess.cpp
                 LIBS hosttestfiles nlohmann_json::nlohmann_json)
  # Preloaded into musicshow to give MLT's avformat consumer the start it can miss.
  add_library(consumer_start_race MODULE ${CMAKE_CURRENT_SOURCE_DIR}/ConsumerStartRace.cpp)
  target_link_libraries(consumer_start_race PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(musicshow_tests PRIVATE MUSICSHOW_PROGRAM="$<TARGET_FILE:musicshow>"
                             CONSUMER_START_RACE="$<TARGET_FILE:consumer_start_race>")
  add_dependencies(musicshow_tests musicshow musicanalyser consumer_start_race)
endif()
