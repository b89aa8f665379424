# The layers, checked from the libraries' own link lines: a library's
# sources read only headers of the libraries it links, directly or below,
# and its own. The build writes the libraries, their folders, what each
# links and what its sources are compiled with (cmake/LibraryLayers.cmake);
# run as a test:
#   cmake -DROOT=<source tree> -DLAYERS=<build>/library_layers.cmake -DWORK=<scratch folder>
#         -P cmake/CheckLayers.cmake
# The compiler itself reads every source a library's target compiles, of
# any extension, and every header in its folder, with the library's own
# include folders, definitions and options, and names each file it opens
# and from which: every include it follows is checked, however it is
# written (relative to its file, through a macro, in a file of any
# extension, after any comment), against the links of the library whose
# file holds it, so a header is judged under the flags of every library
# that includes it. A library reaching up (the export into the import, a
# library into the editor, a lower header under a macro only upper
# libraries define), or two libraries linking each other, fails it, naming
# the file, the line and the header; so does a source the compiler cannot
# read. With -DSELFTEST=ON it checks that
# includes planted upwards in each form are caught.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT LAYERS OR NOT WORK)
  message(FATAL_ERROR "ROOT, LAYERS and WORK must be set")
endif()
include(${LAYERS})
if(NOT LAYER_COMPILER)
  message(FATAL_ERROR "${LAYERS} names no compiler: configure the build again")
endif()

# The library whose folder holds a path: the longest folder that starts it,
# found by one pattern of the folders, where a folder comes before those
# that start it (descending order).
set(folders "")
foreach(library IN LISTS LAYER_LIBRARIES)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" folder "${LAYER_FOLDER_${library}}")
  list(APPEND folders "${folder}")
  set(LIBRARY_IN_${LAYER_FOLDER_${library}} ${library})
endforeach()
list(SORT folders ORDER DESCENDING)
list(JOIN folders "|" folder_pattern)
function(owning_library path out)
  set(${out} "" PARENT_SCOPE)
  if(path MATCHES "^(${folder_pattern})/")
    set(${out} "${LIBRARY_IN_${CMAKE_MATCH_1}}" PARENT_SCOPE)
  endif()
endfunction()

# A path as the tree names it (relative to ROOT), or empty outside it.
function(tree_path path out)
  cmake_path(IS_PREFIX ROOT "${path}" NORMALIZE inside)
  set(relative "")
  if(inside)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${ROOT}" OUTPUT_VARIABLE relative)
  endif()
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()

# The line of FILE that includes a header of HEADER's name (the last one),
# or empty where none names it (an include through a macro).
function(include_line file header out)
  set(${out} "" PARENT_SCOPE)
  cmake_path(GET header FILENAME name)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" name "${name}")
  file(READ "${file}" text)
  if(text MATCHES "^(.*\n)?[ \t]*#[ \t]*include[ \t]*[<\"]([^\n<>\"]*/)?${name}[>\"]")
    string(REGEX REPLACE "[^\n]" "" breaks "${CMAKE_MATCH_1}")
    string(LENGTH "${breaks}" line)
    math(EXPR line "${line} + 1")
    set(${out} ":${line}" PARENT_SCOPE)
  endif()
endfunction()

# The compiler's command line for a library's sources.
function(library_flags library out)
  separate_arguments(flags UNIX_COMMAND "${LAYER_COMPILER_FLAGS}")
  # As the build names them: the compiler's own folders not at all, those
  # of other packages as system folders.
  foreach(folder IN LISTS LAYER_INCLUDE_DIRECTORIES_${library})
    cmake_path(IS_PREFIX ROOT "${folder}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX LAYER_BINARY_DIR "${folder}" NORMALIZE in_build)
    if(in_tree OR in_build)
      list(APPEND flags "-I${folder}")
    elseif(NOT folder IN_LIST LAYER_IMPLICIT_INCLUDE_DIRECTORIES)
      list(APPEND flags -isystem "${folder}")
    endif()
  endforeach()
  list(TRANSFORM LAYER_COMPILE_DEFINITIONS_${library} PREPEND "-D" OUTPUT_VARIABLE definitions)
  list(APPEND flags ${definitions})
  foreach(option IN LISTS LAYER_COMPILE_OPTIONS_${library})
    if(option MATCHES "^SHELL:(.*)")
      separate_arguments(option UNIX_COMMAND "${CMAKE_MATCH_1}")
    endif()
    list(APPEND flags ${option})
  endforeach()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# Has the compiler read the files of a library (paths relative to ROOT), as
# one unit after the library's precompiled headers, and appends to `faults`
# each header it opened of a library the library does not link. A fault is
# told once, by the library whose file holds the include: a file of a
# library below that includes upwards is that library's fault.
function(check_library library files)
  set(unit "${WORK}/${library}.cpp")
  set(text "")
  foreach(header IN LISTS LAYER_PRECOMPILE_HEADERS_${library})
    if(header MATCHES "^<")
      string(APPEND text "#include ${header}\n")
    else()
      string(APPEND text "#include \"${header}\"\n")
    endif()
  endforeach()
  foreach(file IN LISTS files)
    string(APPEND text "#include \"${ROOT}/${file}\"\n")
  endforeach()
  file(WRITE "${unit}" "${text}")
  library_flags(${library} flags)
  # -H lists each file the preprocessor opens, one dot a level of nesting.
  execute_process(COMMAND ${LAYER_COMPILER} ${flags} -w -E -H -o /dev/null "${unit}"
                  RESULT_VARIABLE failed ERROR_VARIABLE opened OUTPUT_QUIET)
  set(allowed ${library} ${LAYER_LINKS_${library}})
  string(REGEX MATCHALL "(^|\n)\\.+ [^\n]+" entries "${opened}")
  set(chain "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "(\\.+) (.+)" entry "${entry}")
    string(LENGTH "${CMAKE_MATCH_1}" depth)
    cmake_path(SET path NORMALIZE "${CMAKE_MATCH_2}")
    # The files open at the moment, outermost first.
    math(EXPR above "${depth} - 1")
    list(SUBLIST chain 0 ${above} chain)
    list(APPEND chain "${path}")
    tree_path("${path}" header)
    if(NOT header)
      continue()
    endif()
    owning_library("${header}" target)
    if(NOT target)
      continue()
    endif()
    # Nothing reaches up to the lowest libraries.
    if(target IN_LIST below_all)
      continue()
    endif()
    if(depth EQUAL 1)
      if(target IN_LIST allowed)
        continue()
      endif()
      string(APPEND faults "\n  the precompiled headers of ${library} include ${header} (${target}), which it does not link")
      continue()
    endif()
    # The include is judged by the library whose file holds it, read here
    # under this library's flags: a header of a library below that
    # includes upwards under a macro only the libraries above define is
    # that library's fault, told when one of those reads it.
    list(GET chain -2 includer)
    tree_path("${includer}" includer_name)
    set(judged ${library})
    if(includer_name)
      owning_library("${includer_name}" includer_library)
      if(includer_library)
        set(judged ${includer_library})
      endif()
    else()
      set(includer_name "${includer}")
    endif()
    if(target IN_LIST LAYER_LINKS_${judged} OR target STREQUAL judged)
      continue()
    endif()
    include_line("${includer}" "${header}" line)
    set(fault "\n  ${includer_name}${line} includes ${header} (${target}), which ${judged} does not link")
    if(depth GREATER 2)
      list(GET chain 0 source)
      tree_path("${source}" source)
      string(APPEND fault " (read from ${source})")
    endif()
    string(FIND "${faults}" "${fault}" told)
    if(told EQUAL -1)
      string(APPEND faults "${fault}")
    endif()
  endforeach()
  # A compiler that names no file it opened has checked nothing.
  if(NOT entries AND NOT failed)
    string(APPEND faults "\n  the compiler named no file it read of ${library} (${LAYER_COMPILER} -H)")
  endif()
  if(failed)
    string(REGEX MATCHALL "[^\n]*error[^\n]*" errors "${opened}")
    list(JOIN errors "\n    " errors)
    string(APPEND faults "\n  the compiler could not read the sources of ${library}:\n    ${errors}")
  endif()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

# The files of a library the compiler reads (relative to ROOT): every
# source its target compiles in the tree, whatever its extension, and every
# header in its folder (a subfolder that is a library of its own is
# checked as that one).
function(library_files library out)
  set(files "")
  tree_path("${LAYER_BINARY_DIR}" build_in_tree)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" build_in_tree "${build_in_tree}")
  foreach(source IN LISTS LAYER_SOURCES_${library})
    if(NOT source MATCHES "\\.(c|cc|cpp|cxx|c\\+\\+|C|h|hh|hpp|hxx|inl|ipp|tpp)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${LAYER_SOURCE_DIR_${library}}" NORMALIZE)
    tree_path("${source}" relative)
    # What the build generates (the moc files) is not the library's code.
    if(relative AND NOT (build_in_tree AND relative MATCHES "^${build_in_tree}/"))
      list(APPEND files "${relative}")
    endif()
  endforeach()
  file(GLOB_RECURSE headers RELATIVE ${ROOT} ${ROOT}/${LAYER_FOLDER_${library}}/*.h
       ${ROOT}/${LAYER_FOLDER_${library}}/*.hh ${ROOT}/${LAYER_FOLDER_${library}}/*.hpp
       ${ROOT}/${LAYER_FOLDER_${library}}/*.hxx)
  foreach(header IN LISTS headers)
    owning_library("${header}" owner)
    if(owner STREQUAL library)
      list(APPEND files "${header}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(${out} "${files}" PARENT_SCOPE)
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

# The libraries every library links or is: no include of theirs is upward.
set(below_all "")
foreach(candidate IN LISTS LAYER_LIBRARIES)
  set(under_every ON)
  foreach(library IN LISTS LAYER_LIBRARIES)
    if(NOT library STREQUAL candidate AND NOT candidate IN_LIST LAYER_LINKS_${library})
      set(under_every OFF)
      break()
    endif()
  endforeach()
  if(under_every)
    list(APPEND below_all ${candidate})
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK}")
set(faults "")
check_cycles()

if(SELFTEST)
  include(${CMAKE_CURRENT_LIST_DIR}/CheckLayersPlanted.cmake)
  return()
endif()

foreach(library IN LISTS LAYER_LIBRARIES)
  library_files(${library} files)
  if(files)
    check_library(${library} "${files}")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "A library includes a header of a library it does not link, or its sources could not be read:${faults}")
endif()
