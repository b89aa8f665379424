# The layer check's own test (CheckLayers.cmake with -DSELFTEST=ON):
# includes planted upwards in every form must be caught, at the file and
# line that hold them; downward ones must not. Each case plants its files
# in a tree of its own under WORK that links every other file of the
# source tree, so the compiler finds the real headers and a relative
# include resolves as it would in place; the source tree is never written.

set(source_tree "${ROOT}")
set(missed "")
set(case_number 0)

# Makes FOLDER (relative) in the shadow tree a real folder whose entries
# link to the source tree's, but for the folders in `real`, made likewise.
function(shadow_folder shadow folder)
  file(MAKE_DIRECTORY "${shadow}/${folder}")
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${source_tree}/${folder}" "${source_tree}/${folder}/*")
  foreach(entry IN LISTS entries)
    set(path "${folder}/${entry}")
    string(REGEX REPLACE "^/" "" path "${path}")
    if(path IN_LIST real)
      shadow_folder("${shadow}" "${path}")
    else()
      file(CREATE_LINK "${source_tree}/${path}" "${shadow}/${path}" SYMBOLIC)
    endif()
  endforeach()
endfunction()

# plant(EXPECT FILE TEXT [FILE TEXT]): plants the files (paths relative to
# the tree; "\n" parts the lines) in a shadow tree and checks the first
# one's library as the test does, with the first file as its only source.
# EXPECT is the start of the fault that must be told ("<file>:<line>
# includes <header>"), or NONE where none may be. The texts are taken one
# by one, never as a list, which a bracket in them would join.
function(plant expect source text)
  math(EXPR case_number "${case_number} + 1")
  set(case_number ${case_number} PARENT_SCOPE)
  set(shadow "${WORK}/planted-${case_number}")
  file(REMOVE_RECURSE "${shadow}")
  set(planted "${source}")
  if(ARGC GREATER 3)
    list(APPEND planted "${ARGV3}")
  endif()
  # The folders that hold a planted file are real, up to the top.
  set(real "")
  foreach(path IN LISTS planted)
    cmake_path(GET path PARENT_PATH folder)
    while(folder)
      list(APPEND real "${folder}")
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()
  endforeach()
  shadow_folder("${shadow}" "")
  file(WRITE "${shadow}/${source}" "${text}")
  if(ARGC GREATER 3)
    file(WRITE "${shadow}/${ARGV3}" "${ARGV4}")
  endif()

  # The library's command line names the source tree: it names the shadow.
  owning_library("${source}" library)
  foreach(property SOURCE_DIR SOURCES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS PRECOMPILE_HEADERS)
    string(REPLACE "${source_tree}" "${shadow}" LAYER_${property}_${library} "${LAYER_${property}_${library}}")
  endforeach()
  set(ROOT "${shadow}")
  set(faults "")
  if(plant_in_target)
    # Added to the library's target: the check must find it among the
    # files it reads of the library.
    list(APPEND LAYER_SOURCES_${library} "${shadow}/${source}")
    library_files(${library} files)
    if(NOT source IN_LIST files)
      string(APPEND missed "\n  ${source}, a source of ${library}'s target, is not read with it")
    endif()
  endif()
  check_library(${library} "${source}")
  file(REMOVE_RECURSE "${shadow}")

  if(expect STREQUAL "NONE")
    if(faults)
      string(APPEND missed "\n  ${source}, told though it reaches down:${faults}")
    endif()
  else()
    string(FIND "${faults}" "\n  ${expect} (" found)
    if(found EQUAL -1)
      string(APPEND missed "\n  ${source}, not told as \"${expect}\":${faults}")
    endif()
  endif()
  set(missed "${missed}" PARENT_SCOPE)
endfunction()

# Each form of include, upwards; the planted text is the whole file.
plant("platform/rtl/Planted.cpp:2 includes platform/db/DataSet.h"
      platform/rtl/Planted.cpp "// planted\n#include \"platform/db/DataSet.h\"\n")
plant("tablefiles/Planted.cpp:1 includes export/ExportComponent.h"
      tablefiles/Planted.cpp "  #include <export/ExportComponent.h>\n")
plant("ksLookup/core/Planted.cpp:1 includes controls/core/ksCodeLists.h"
      ksLookup/core/Planted.cpp "#  include \"controls/core/ksCodeLists.h\"\n")
plant("export/Planted.cpp:1 includes import/ImportComponent.h"
      export/Planted.cpp "\t#include <import/ImportComponent.h>\n")
# A header alone; the editor's header needs Qt, which the table engine's
# command line cannot find: the include is told all the same.
plant("table/Planted.h:1 includes app/MainForm.h" table/Planted.h "#include\"app/MainForm.h\"\n")
plant("export/writers/Planted.cpp:1 includes export/forms/ZAZProcess.h"
      export/writers/Planted.cpp "#include \"export/forms/ZAZProcess.h\"\n")
# After an unbalanced bracket in a comment, and after one in a string.
plant("import/Planted.cpp:3 includes export/ExportComponent.h"
      import/Planted.cpp "// the rows [first, last\n#define OPEN \"[\"\n#include \"export/ExportComponent.h\"\n")
# Relative to the including file.
plant("export/writers/Planted.cpp:1 includes import/ImportComponent.h"
      export/writers/Planted.cpp "#include \"../../import/ImportComponent.h\"\n")
plant("table/Planted.cpp:1 includes tablefiles/DBFLayout.h" table/Planted.cpp "#include \"../tablefiles/DBFLayout.h\"\n")
# In an included file of another extension, told at that file's line.
plant("export/Planted.inc:2 includes import/ImportComponent.h"
      export/Planted.cpp "#include \"Planted.inc\"\n"
      export/Planted.inc "// rows\n#include <import/ImportComponent.h>\n")
# Through a macro: the line cannot name the header, the compiler follows it.
plant("export/Planted.cpp includes import/ImportComponent.h"
      export/Planted.cpp "#define READER <import/ImportComponent.h>\n#include READER\n")
# A source of another extension that the library's target compiles.
set(plant_in_target ON)
plant("tablefiles/Planted.cc:1 includes export/ExportComponent.h"
      tablefiles/Planted.cc "#include \"export/ExportComponent.h\"\n")
unset(plant_in_target)
# Under a macro only the libraries above define: the lower library's own
# flags skip it, one that includes the header reads it, and the fault is the
# lower library's.
plant("platform/rtl/Planted.h:2 includes platform/gui/Dialogs.h"
      platform/gui/Planted.cpp "#include \"platform/rtl/Planted.h\"\n"
      platform/rtl/Planted.h "#ifdef QT_WIDGETS_LIB\n#include \"platform/gui/Dialogs.h\"\n#endif\n")
# Downwards, and beside the file: nothing to tell.
plant(NONE export/Planted.cpp "#include \"platform/rtl/Strings.h\"\n#include \"../tablefiles/DBFLayout.h\"\n")
plant(NONE export/writers/Planted.cpp "#include \"ExportToJSON.h\"\n#include \"../ExportComponent.h\"\n")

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
