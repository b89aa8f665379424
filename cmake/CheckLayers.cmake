# The layers of docs/layout.md, checked: each folder's sources include only
# headers of the folders below it (and its own). Run as a test:
#   cmake -DROOT=<source tree> -P cmake/CheckLayers.cmake
# A folder reaching up (the export into the import, a library into the
# editor) fails it, naming the file, the line and the header.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

# folder|the folders it may include besides its own
set(layers
    "platform/rtl|"
    "platform/db|platform/rtl"
    "platform/win|platform/rtl"
    "platform/odbc|platform/rtl platform/win"
    "platform/sql|platform/rtl platform/db platform/odbc"
    "platform/gui|platform/rtl platform/db platform/win"
    "table|platform/rtl platform/db"
    "tablefiles|platform/rtl"
    "export|platform table tablefiles"
    "import|platform table tablefiles"
    "runtime|platform"
    "component|platform table tablefiles export import runtime"
    "controls|platform table tablefiles export import runtime component ksLookup/core"
    "ksLookup|platform table tablefiles export import runtime component controls"
    "app|platform table tablefiles export import runtime component controls ksLookup")

set(faults "")
foreach(layer IN LISTS layers)
  string(REPLACE "|" ";" parts "${layer}")
  list(GET parts 0 folder)
  list(LENGTH parts count)
  set(allowed ${folder})
  if(count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE " " ";" below "${below}")
    list(APPEND allowed ${below})
  endif()
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      # Headers beside the source (no folder) are its own.
      if(NOT header MATCHES "/")
        continue()
      endif()
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        string(LENGTH "${prefix}/" n)
        string(SUBSTRING "${header}" 0 ${n} head)
        if(head STREQUAL "${prefix}/")
          set(ok TRUE)
          break()
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND faults "\n  ${source} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "A folder includes a header of a folder that is not below it:${faults}")
endif()
