# cmake -DWINE=... -DMODULE=/host/path/musicanalyser.dll -P Regsvr32.cmake
# Registers the module with Wine's regsvr32, naming it by its Windows path (drive Z is the
# host's root), as an installation would.
string(REPLACE "/" "\\" windows_path "Z:${MODULE}")
execute_process(COMMAND ${WINE} regsvr32 /s ${windows_path} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "regsvr32 ${windows_path} failed: ${failed}")
endif()
