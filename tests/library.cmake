# Runs over whole libraries: input lists, shards, manifests and up-to-date records.
if(TARGET libraryruns)
  tavlo_add_test(library_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/InputListTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ShardTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/KeepTreeTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ManifestTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/UpToDateRecordTest.cpp
    LIBS libraryruns nlohmann_json::nlohmann_json)
endif()

# The program over a library, as a user runs it.
if(TARGET musicanalyse AND TARGET musicanalyser)
  tavlo_add_test(library_run_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LibraryRunTest.cpp
    LIBS reliability_testsupport libraryruns decoding hosttestfiles nlohmann_json::nlohmann_json)
endif()
