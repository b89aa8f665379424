# The layers, checked from the libraries' own link lines: a library's
# sources include only headers of the libraries it links, directly or
# below, and its own. The build writes the libraries, their folders and
# what each links (cmake/LibraryLayers.cmake); run as a test:
#   cmake -DROOT=<source tree> -DLAYERS=<build>/library_layers.cmake -P cmake/CheckLayers.cmake
# Every form of include is read: quoted or angle brackets, indented, with
# blanks after the "#". A library reaching up (the export into the import,
# a library into the editor), or two libraries linking each other, fails it,
# naming the file, the line and the header. With -DSELFTEST=ON it checks
# that includes planted upwards in each form are caught.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "ROOT and LAYERS must be set")
endif()
include(${LAYERS})

# The library whose folder holds a path: the longest folder that starts it.
function(owning_library path out)
  set(best "")
  set(best_length 0)
  foreach(library IN LISTS LAYER_LIBRARIES)
    set(folder "${LAYER_FOLDER_${library}}")
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/" AND n GREATER best_length)
      set(best ${library})
      set(best_length ${n})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")

# Appends to `faults` the includes of a source's text that reach a library
# its own does not link.
function(check_source source text)
  owning_library("${source}" library)
  if(NOT library)
    return()
  endif()
  set(allowed ${library} ${LAYER_LINKS_${library}})
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "${include_pattern}")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    # A header beside the source names no folder.
    if(NOT header MATCHES "/")
      continue()
    endif()
    owning_library("${header}" target)
    if(target AND NOT target IN_LIST allowed)
      string(APPEND faults "\n  ${source}:${number} includes ${header} (${target}), which ${library} does not link")
    endif()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

# Two libraries that link each other, directly or through others, are one
# layer in two parts.
function(check_cycles)
  foreach(library IN LISTS LAYER_LIBRARIES)
    foreach(other IN LISTS LAYER_LINKS_${library})
      if(library IN_LIST LAYER_LINKS_${other} AND library STRLESS other)
        string(APPEND faults "\n  ${library} and ${other} link each other")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

set(faults "")
check_cycles()

if(SELFTEST)
  # An upward include planted in each form must be caught; one downward
  # include must not.
  set(planted
      "platform/rtl/Planted.cpp|#include \"platform/db/DataSet.h\"|1"
      "tablefiles/Planted.cpp|  #include <export/ExportComponent.h>|1"
      "ksLookup/core/Planted.cpp|#  include \"controls/core/Planted.h\"|1"
      "export/Planted.cpp|\t#include <import/ImportComponent.h>|1"
      "table/Planted.h|#include\"app/MainForm.h\"|1"
      "export/writers/Planted.cpp|#include \"export/forms/ZAZProcess.h\"|1"
      "export/Planted.cpp|#include \"platform/rtl/Strings.h\"|0")
  set(missed "")
  foreach(entry IN LISTS planted)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 source)
    list(GET parts 1 line)
    list(GET parts 2 upward)
    set(faults "")
    check_source("${source}" "// planted\n${line}\n")
    if((upward AND NOT faults) OR (NOT upward AND faults))
      string(APPEND missed "\n  ${source}: ${line}${faults}")
    endif()
  endforeach()
  # A cycle made in the link lines alone.
  block()
    set(LAYER_LIBRARIES upper lower)
    set(LAYER_LINKS_upper lower)
    set(LAYER_LINKS_lower upper)
    set(faults "")
    check_cycles()
    if(NOT faults MATCHES "link each other")
      set(missed "${missed}\n  a link cycle of two libraries")
    endif()
    set(missed "${missed}" PARENT_SCOPE)
  endblock()
  if(missed)
    message(FATAL_ERROR "The layer check judged planted includes wrongly:${missed}")
  endif()
  return()
endif()

foreach(library IN LISTS LAYER_LIBRARIES)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${LAYER_FOLDER_${library}}/*.h
       ${ROOT}/${LAYER_FOLDER_${library}}/*.cpp)
  foreach(source IN LISTS sources)
    # A subfolder that is a library of its own is checked as that one.
    owning_library("${source}" owner)
    if(NOT owner STREQUAL library)
      continue()
    endif()
    file(READ ${ROOT}/${source} text)
    check_source("${source}" "${text}")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "A library includes a header of a library it does not link:${faults}")
endif()
