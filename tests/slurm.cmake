# The Slurm job script on a real one-node cluster on this machine (label slurm, so that
# `ctest -L slurm` runs it alone). Skipped with the reason where the daemons cannot run (not
# root); TAVLO_REQUIRE_SLURM makes that a failure (.ci/run sets it).
if(TARGET musicanalyse AND TARGET musicanalyser)
  add_test(NAME SlurmJobArrayTest
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/SlurmJobArrayTest.py
            $<TARGET_FILE:musicanalyse> ${PROJECT_SOURCE_DIR})
  set_tests_properties(SlurmJobArrayTest PROPERTIES
    LABELS slurm SKIP_RETURN_CODE 77 TIMEOUT 900)
endif()
