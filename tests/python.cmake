# The Python module's suites, run with the interpreter the module is built for.
if(TARGET musicanalyse_python AND TARGET musicanalyse)
  set(python_suites_dir ${PROJECT_SOURCE_DIR}/python/tests)
  file(GLOB python_suites CONFIGURE_DEPENDS ${python_suites_dir}/test_*.py)
  foreach(suite ${python_suites})
    get_filename_component(suite_name ${suite} NAME_WE)
    add_test(NAME python_${suite_name}
      COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${suite}
      WORKING_DIRECTORY ${python_suites_dir})
    set_tests_properties(python_${suite_name} PROPERTIES
      TIMEOUT 600
      ENVIRONMENT_MODIFICATION
        "PYTHONPATH=set:$<TARGET_FILE_DIR:musicanalyse_python>;PYTHONDONTWRITEBYTECODE=set:1;MUSICANALYSE_PROGRAM=set:$<TARGET_FILE:musicanalyse>;MUSICANALYSE_BUILD_DIR=set:${PROJECT_BINARY_DIR};MUSICANALYSE_PYTHON_INSTALL_DIR=set:${TAVLO_PYTHON_INSTALL_DIR}")
  endforeach()
endif()
