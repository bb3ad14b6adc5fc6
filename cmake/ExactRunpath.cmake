# RUNPATHs with no empty element, in the build tree and installed.
#
# CMake's own way of giving a target one RUNPATH in the build tree and another once installed
# pads the build one with separators, so that the install step can overwrite it in place
# ("[/build/platform:]", or "[::::::::]" for a library that needs none). An empty element is
# the current directory: a program run from the build tree would load a library planted in
# whatever directory it is run from. So a target is linked here with its build-tree RUNPATH
# alone (the build directories of the project's shared libraries it needs), and the install
# step writes the target's INSTALL_RPATH over it in place. That needs a slot at least as long,
# so a shorter build value is lengthened with "/." segments, which name the same directory.
#
# tavlo_exact_runpath(<target> DESTINATION <install dir> [NEEDS <shared library targets>...])
# Call it after the target's install(TARGETS), with the same destination, so that the
# installed copy exists when its RUNPATH is written.
function(tavlo_exact_runpath target)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(R "" "DESTINATION" "NEEDS" ${ARGN})
  if(NOT R_NEEDS)
    # Nothing of the project's to find: no RUNPATH at all, built or installed.
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "")
    return()
  endif()

  get_target_property(installed ${target} INSTALL_RPATH)
  if(NOT installed)
    message(FATAL_ERROR "${target} needs ${R_NEEDS} but has no INSTALL_RPATH to find them by")
  endif()
  list(JOIN installed ":" installed)

  set(build "")
  foreach(library ${R_NEEDS})
    get_target_property(dir ${library} LIBRARY_OUTPUT_DIRECTORY)
    if(NOT dir)
      get_target_property(dir ${library} BINARY_DIR)
    endif()
    list(APPEND build ${dir})
  endforeach()
  list(JOIN build ":" build)
  string(LENGTH "${installed}" needed)
  string(LENGTH "${build}" length)
  while(length LESS needed)
    string(APPEND build "/.")
    math(EXPR length "${length} + 2")
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build}")

  if(IS_ABSOLUTE "${R_DESTINATION}")
    set(dir "${R_DESTINATION}")
  else()
    set(dir "\${CMAKE_INSTALL_PREFIX}/${R_DESTINATION}")
  endif()
  install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}${dir}/$<TARGET_FILE_NAME:${target}>\"
                NEW_RPATH \"${installed}\")")
endfunction()
