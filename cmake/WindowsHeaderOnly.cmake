# The header-only libraries of the Windows build (nlohmann-json, Boost's shared_ptr) get an
# include directory of their own: links to just those trees of the build machine, so that
# /usr/include itself is never on a MinGW include path. Package configurations next to them
# answer the rooms' find_package calls with these targets.
set(tavlo_header_only ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${tavlo_header_only}/include)
foreach(tree nlohmann boost)
  if(NOT EXISTS /usr/include/${tree})
    message(FATAL_ERROR "/usr/include/${tree} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${tree} ${tavlo_header_only}/include/${tree} SYMBOLIC)
endforeach()

include(CMakePackageConfigHelpers)
function(tavlo_header_only_package name version target)
  set(dir ${tavlo_header_only}/cmake/${name})
  file(WRITE ${dir}/${name}Config.cmake
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES\n"
    "    INTERFACE_INCLUDE_DIRECTORIES ${tavlo_header_only}/include)\n"
    "endif()\n")
  write_basic_package_version_file(${dir}/${name}ConfigVersion.cmake
    VERSION ${version} COMPATIBILITY SameMajorVersion)
  set(${name}_DIR ${dir} CACHE PATH "" FORCE)
endfunction()

file(STRINGS /usr/include/nlohmann/detail/abi_macros.hpp json_version_lines
  REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
foreach(line ${json_version_lines})
  string(REGEX MATCH "(MAJOR|MINOR|PATCH) +([0-9]+)" _ "${line}")
  set(json_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
tavlo_header_only_package(nlohmann_json "${json_MAJOR}.${json_MINOR}.${json_PATCH}"
  nlohmann_json::nlohmann_json)

file(STRINGS /usr/include/boost/version.hpp boost_version_line REGEX "#define BOOST_VERSION [0-9]+")
string(REGEX MATCH "[0-9]+" boost_version_number "${boost_version_line}")
math(EXPR boost_major "${boost_version_number} / 100000")
math(EXPR boost_minor "${boost_version_number} / 100 % 1000")
math(EXPR boost_patch "${boost_version_number} % 100")
tavlo_header_only_package(Boost "${boost_major}.${boost_minor}.${boost_patch}" Boost::headers)
