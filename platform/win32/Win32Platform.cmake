# The platform on Windows: the shared base classes and helpers over the system's Win32, COM,
# DirectShow and WinMM. A static library, linked into each DLL and program as the base
# classes' library is on Windows: every module has its own object count.
add_library(platform STATIC ${platform_shared_sources}
  ${CMAKE_CURRENT_LIST_DIR}/HostPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegularFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WideString.cpp)
# The system's counterparts of the stand-in's headers come first.
target_include_directories(platform PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/include
  ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(platform PUBLIC ole32 oleaut32 winmm shlwapi user32)

# The in-process server entry points over the registry and the system's filter mapper.
add_library(comserver OBJECT ${CMAKE_CURRENT_LIST_DIR}/../comserver/ClassObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComServer.cpp)
target_link_libraries(comserver PUBLIC platform)
