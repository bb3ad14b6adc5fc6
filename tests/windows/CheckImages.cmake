# cmake -DOBJDUMP=... -DFILTER=... -DDATASTORE=... -DHOST=... -P CheckImages.cmake
cmake_policy(SET CMP0057 NEW)
# Fails unless every image imports only system DLLs (or the project's data store) and the
# filter DLL exports exactly DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
# DllUnregisterServer.
set(system_dlls ADVAPI32.dll KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll SHELL32.dll
  SHLWAPI.dll USER32.dll WINMM.dll tavlocds5.dll)

foreach(image ${FILTER} ${DATASTORE} ${HOST})
  execute_process(COMMAND ${OBJDUMP} -p ${image} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${image}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  if(NOT imports)
    message(FATAL_ERROR "${image}: no imports found")
  endif()
  foreach(line ${imports})
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${image} imports ${dll}, which is not a system DLL")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${FILTER} OUTPUT_VARIABLE dump)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z0-9_]+" exports "${table}")
list(TRANSFORM exports REPLACE "^.*\\] " "")
list(SORT exports)
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "${FILTER} exports '${exports}', not exactly '${expected}'")
endif()

# The data store DLL exports its public classes and nothing else: members of MusicAnalysisDS
# and of the series classes (functions, vtables, type information), among them what the
# filter and the host call.
execute_process(COMMAND ${OBJDUMP} -p ${DATASTORE} OUTPUT_VARIABLE dump)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z0-9_]+" exports "${table}")
list(TRANSFORM exports REPLACE "^.*\\] " "")
set(public_class "(15MusicAnalysisDS|13TimedDataBase|10ITimedData|21ITavloInterfaceObject)")
foreach(name ${exports})
  if(NOT name MATCHES "^_Z(NK?|TV|TI|TS)${public_class}")
    message(FATAL_ERROR "${DATASTORE} exports ${name}, which is no member of its public classes")
  endif()
endforeach()
foreach(needed _ZN15MusicAnalysisDS4Save _ZN15MusicAnalysisDS4Load _ZN13TimedDataBase6SetAll
    _ZN15MusicAnalysisDS16GetMMDFVersionNoEv _ZTV13TimedDataBase)
  string(REGEX MATCH "(^|;)${needed}[^;]*" found "${exports}")
  if(NOT found)
    message(FATAL_ERROR "${DATASTORE} does not export ${needed}")
  endif()
endforeach()
