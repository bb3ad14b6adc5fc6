# The include-graph check that scripts/test runs first, on small trees with and without
# circles.
add_test(NAME IncludeCyclesTest
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/IncludeCyclesTest.py
          ${PROJECT_SOURCE_DIR}/scripts/include-cycles)
set_tests_properties(IncludeCyclesTest PROPERTIES TIMEOUT 60)
