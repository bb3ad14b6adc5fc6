# The host library's suites: packets, the queue, and whole sessions through the module.
if(TARGET hostkit)
  tavlo_add_test(packet_cutter_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PacketCutterTest.cpp
                 LIBS hostkit)
  tavlo_add_test(packet_queue_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PacketQueueTest.cpp
                 LIBS hostkit)
  tavlo_add_test(packet_allocator_tests
                 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PacketAllocatorTest.cpp LIBS hostkit)
  # The pool both allocators share, through each of them (the memory allocator is the
  # platform's; the packet allocator is here).
  tavlo_add_test(allocator_pool_tests
                 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AllocatorPoolTest.cpp LIBS hostkit)
endif()

if(TARGET hostkit AND TARGET decoding)
  tavlo_add_test(analysis_session_tests
                 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AnalysisSessionTest.cpp
                 LIBS hostkit decoding)
  target_compile_definitions(analysis_session_tests PRIVATE
    MUSICANALYSER_MODULE="$<TARGET_FILE:musicanalyser>"
    TAVLO_INSTALL_BINDIR="${CMAKE_INSTALL_BINDIR}"
    TAVLO_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
  add_dependencies(analysis_session_tests musicanalyser)
endif()

# Finding the module: the host's layout, the registry's trust rules, modules named by path.
if(TARGET hostkit)
  tavlo_add_test(module_finding_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ModuleFindingTest.cpp
                 LIBS hostkit)
  target_compile_definitions(module_finding_tests PRIVATE
    MUSICANALYSER_MODULE="$<TARGET_FILE:musicanalyser>"
    TAVLO_TEST_MODULE_NOVERSION="$<TARGET_FILE:tavlo_test_module_noversion>"
    TAVLO_NOT_A_MODULE="${CMAKE_CURRENT_SOURCE_DIR}/ModuleFindingTest.cpp")
  add_dependencies(module_finding_tests musicanalyser tavlo_test_module_noversion)
endif()

# How every host words its messages.
if(TARGET hostkit)
  tavlo_add_test(message_text_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MessageTextTest.cpp
                 LIBS hostkit)
endif()
