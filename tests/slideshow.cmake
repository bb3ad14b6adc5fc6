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
  target_compile_definitions(musicshow_tests PRIVATE MUSICSHOW_PROGRAM="$<TARGET_FILE:musicshow>")
  add_dependencies(musicshow_tests musicshow musicanalyser)
endif()
