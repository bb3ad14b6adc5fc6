# The songs' pages (view/): the page builder, and the pages in a real browser.
if(TARGET viewpage)
  tavlo_add_test(ViewPageTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ViewPageTest.cpp
                 LIBS viewpage libraryruns nlohmann_json::nlohmann_json)
  tavlo_add_test(ViewPageDataTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ViewPageDataTest.cpp
                 LIBS viewpage nlohmann_json::nlohmann_json)
endif()

# Debian's Chromium driven by puppeteer-core (view/'s npm development packages): one browser
# for every check, a few seconds. Skipped (77) where either is not installed; the test
# command installs both.
find_program(NODE_PROGRAM node)
if(TARGET musicanalyse AND NODE_PROGRAM)
  add_test(NAME ViewPageBrowserTest
           COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewPageBrowserTest.mjs
                   $<TARGET_FILE:musicanalyse> ${CMAKE_CURRENT_BINARY_DIR}/view-browser)
  set_tests_properties(ViewPageBrowserTest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180
                       LABELS browser)
endif()
