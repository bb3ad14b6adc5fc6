# The beat grid fitted to the cut hints (markers/BeatGrid*): its unit suite, and a scoring of
# generated drum tracks with mir_eval through the real program.
if(TARGET markers)
  find_package(nlohmann_json REQUIRED)
  add_executable(beatgrid_print ${CMAKE_CURRENT_SOURCE_DIR}/BeatGridPrint.cpp)
  target_link_libraries(beatgrid_print PRIVATE markers tavlocds5 nlohmann_json::nlohmann_json)
endif()

if(TARGET markers)
  tavlo_add_test(BeatGridTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BeatGridTest.cpp LIBS markers)
endif()

# mir_eval comes from Debian's python3-mir-eval (the set-up's test packages).
if(TARGET markers AND TARGET musicanalyse)
  add_test(NAME BeatGridScoreTest
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/BeatGridScoreTest.py
            $<TARGET_FILE:musicanalyse> $<TARGET_FILE:beatgrid_print> ${PROJECT_SOURCE_DIR})
  set_tests_properties(BeatGridScoreTest PROPERTIES TIMEOUT 300)
endif()
