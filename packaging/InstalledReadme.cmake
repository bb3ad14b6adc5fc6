# The README as installed with the documentation: links to the documents installed beside
# it (flat, by their file names) lead there; links to files only the source tree has become
# plain text that names them there.
#   cmake -DSOURCE=README.md -DOUTPUT=... -DINSTALLED="filter/HOSTS.md|datastore/FORMAT.md"
#         -P InstalledReadme.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" INSTALLED "${INSTALLED}")
file(READ ${SOURCE} text)
string(REGEX MATCHALL "\\[[^]\n]*\\]\\([^)\n]+\\)" links "${text}")
list(REMOVE_DUPLICATES links)
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)]+)\\)$" "\\1" label "${link}")
  string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)]+)\\)$" "\\2" target "${link}")
  if(target MATCHES "^[a-z]+:" OR target MATCHES "^#")
    continue()  # a web address or a place in the README itself
  endif()
  string(REGEX REPLACE "#.*$" "" path "${target}")
  string(REGEX MATCH "#.*$" anchor "${target}")
  if(path IN_LIST INSTALLED)
    get_filename_component(name "${path}" NAME)
    if(label STREQUAL path)
      set(label "${name}")
    endif()
    set(replacement "[${label}](${name}${anchor})")
  elseif(label STREQUAL path)
    set(replacement "`${path}` of the source tree")
  else()
    set(replacement "${label} (`${path}` of the source tree)")
  endif()
  string(REPLACE "${link}" "${replacement}" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
