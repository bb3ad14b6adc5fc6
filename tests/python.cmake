# The Python module's suites, run with the interpreter the module is built for.
if(TARGET musicanalyse_python AND TARGET musicanalyse)
  set(python_environment
    "PYTHONPATH=set:$<TARGET_FILE_DIR:musicanalyse_python>"
    "PYTHONDONTWRITEBYTECODE=set:1"
    "MUSICANALYSE_PROGRAM=set:$<TARGET_FILE:musicanalyse>"
    "MUSICANALYSE_BUILD_DIR=set:${PROJECT_BINARY_DIR}"
    "MUSICANALYSE_PYTHON_INSTALL_DIR=set:${TAVLO_PYTHON_INSTALL_DIR}")
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=address")
    # The interpreter is not instrumented: the runtime (and the C++ library, whose throw it
    # intercepts) come first. The interpreter keeps its memory to the end, so leaks are not
    # looked for here; every other check stays on.
    foreach(library libasan.so libstdc++.so.6)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND preload ${path})
    endforeach()
    list(JOIN preload " " preload)
    list(APPEND python_environment "LD_PRELOAD=set:${preload}"
      "ASAN_OPTIONS=set:detect_leaks=0:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1")
  elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
    # The same for ThreadSanitizer: its runtime first, so that the module's accesses and the
    # locks they take (the interpreter's among them, through pthreads) are all seen.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The interpreter's own accesses (through the runtime's interceptors: its allocations,
    # copies and frees) are not judged, as it is not instrumented: a race the sanitizer would
    # report there has CPython's code on one side. Every access of the module is judged.
    list(APPEND python_environment "LD_PRELOAD=set:${path}"
      "TSAN_OPTIONS=string_append::ignore_noninstrumented_modules=1")
  endif()
  # Holds a process right after a rename, so that a suite can act as another process would
  # at that moment.
  add_library(tavlo_hold_after_rename MODULE ${CMAKE_CURRENT_SOURCE_DIR}/preload/HoldAfterRename.c)
  target_link_libraries(tavlo_hold_after_rename PRIVATE ${CMAKE_DL_LIBS})
  list(APPEND python_environment
    "TAVLO_HOLD_AFTER_RENAME_LIBRARY=set:$<TARGET_FILE:tavlo_hold_after_rename>")
  set(python_suites_dir ${PROJECT_SOURCE_DIR}/python/tests)
  file(GLOB python_suites CONFIGURE_DEPENDS ${python_suites_dir}/test_*.py)
  foreach(suite ${python_suites})
    get_filename_component(suite_name ${suite} NAME_WE)
    add_test(NAME python_${suite_name}
      COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${suite}
      WORKING_DIRECTORY ${python_suites_dir})
    set_tests_properties(python_${suite_name} PROPERTIES
      TIMEOUT 600 ENVIRONMENT_MODIFICATION "${python_environment}")
  endforeach()
endif()
