# The libraries and the test executables compile their sources in batches
# (one translation unit per few files), which saves most of the time spent
# parsing the same headers again. A library file whose file-local names
# (anonymous namespace, static) clash with another file of its library
# compiles on its own: list it here rather than renaming inside it. Test
# files keep their names apart by a namespace of their own instead (see
# tests/CMakeLists.txt); only those that cannot are listed.
option(UNITY_BATCHES "Compile the libraries and the tests in batches of source files" ON)
set(UNITY_BATCH_SIZE 8)
# A test file is small beside the headers of the libraries it tests, which
# every batch parses again: twice the libraries' batch cuts a fifth of the
# test executables' compile time.
set(UNITY_TEST_BATCH_SIZE 16 CACHE STRING "Test files to a batch")
# A file that uses what only an earlier file of its batch includes compiles
# in its batch and fails alone, or in another batch once a file is added.
# One build batches each target's files in the reverse order, so such a
# file meets a different neighbour before it in each build, and a missing
# include fails one of them at no cost in build time.
set(UNITY_BATCH_ORDER FORWARD CACHE STRING "Order of a target's files in its batches: FORWARD or REVERSE")
set_property(CACHE UNITY_BATCH_ORDER PROPERTY STRINGS FORWARD REVERSE)

set(UNITY_SKIPPED_SOURCES
  export/writers/ExportToJSON.cpp   # kCrLf
  export/writers/ExportToLDIF.cpp
  export/writers/ExportToRTF.cpp
  export/writers/ExportToSQL.cpp
  export/writers/ExportToXML.cpp
  export/writers/XlsxSheet.cpp      # kMain, kRelationships
  import/WizardPreview.cpp          # LineName
  import/readers/MSExcelX.cpp       # RaiseInvalidFormat
  import/readers/MSExcelXLooks.cpp  # using namespace msexcelx
  import/readers/MSExcelXObjects.cpp
  import/readers/OpenOfficeCalc.cpp
  import/readers/QuattroPro.cpp
  tests/gui/runtime_gui_hooks_test.cpp  # TksFont: the runtime's and the skins'
)

# unity_batches(TARGET... [BATCH_SIZE N]): batches each target's C++
# sources, less the files listed above, N files to a batch (UNITY_BATCH_SIZE
# unless given), in the order the target lists them (or its reverse, with
# UNITY_BATCH_ORDER=REVERSE).
#
# The batch files are our own rather than CMake's: they include each source
# by its path from the project root (which is on the include path), where
# CMake's name it by absolute path. So a clone in another folder writes the
# same batch files, expands __FILE__ alike (the tests' assertions use it) and
# hits the compiler cache the developer's own build left, in direct mode.
function(unity_batches)
  if(NOT UNITY_BATCHES)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "BATCH_SIZE" "")
  if(NOT arg_BATCH_SIZE)
    set(arg_BATCH_SIZE ${UNITY_BATCH_SIZE})
  endif()
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    # gcc counts a type of a batched file's anonymous namespace as foreign
    # to the batch's own file.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(binary_folder ${target} BINARY_DIR)
    get_target_property(sources ${target} SOURCES)
    if(UNITY_BATCH_ORDER STREQUAL "REVERSE")
      list(REVERSE sources)
    endif()
    set(batch "")
    set(in_batch 0)
    set(index 0)
    set(batch_files "")
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inside)
      if(NOT path MATCHES "\\.cpp$" OR NOT inside)
        continue()
      endif()
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
      if(relative IN_LIST UNITY_SKIPPED_SOURCES)
        continue()
      endif()
      string(APPEND batch "#include \"${relative}\"\n")
      # Still listed with the target (IDEs show it), compiled in its batch.
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL arg_BATCH_SIZE)
        _unity_write_batch()
      endif()
    endforeach()
    # The meta-object code the moc writes for the target's headers compiles
    # in the last batch rather than on its own, where it parsed Qt's headers
    # once more for each library.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      string(APPEND batch "#include \"../${target}_autogen/mocs_compilation.cpp\"\n")
      set(in_batch 1)
      set_source_files_properties(${binary_folder}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                  PROPERTIES HEADER_FILE_ONLY ON)
    endif()
    if(in_batch GREATER 0)
      _unity_write_batch()
    endif()
    target_sources(${target} PRIVATE ${batch_files})
  endforeach()
endfunction()

# Writes the batch being collected by unity_batches as its next file; a file
# whose text is unchanged is left alone, so a new configure rebuilds nothing.
macro(_unity_write_batch)
  set(_file ${binary_folder}/unity/${target}_${index}.cpp)
  set(_old "")
  if(EXISTS ${_file})
    file(READ ${_file} _old)
  endif()
  if(NOT _old STREQUAL batch)
    file(WRITE ${_file} "${batch}")
  endif()
  list(APPEND batch_files ${_file})
  math(EXPR index "${index} + 1")
  set(batch "")
  set(in_batch 0)
endmacro()
