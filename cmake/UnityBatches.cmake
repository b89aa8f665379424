# The libraries and the test executables compile their sources in batches
# (one translation unit per few files), which saves most of the time spent
# parsing the same headers again. A library file whose file-local names
# (anonymous namespace, static) clash with another file of its library
# compiles on its own: list it here rather than renaming inside it. Test
# files keep their names apart by a namespace of their own instead (see
# tests/CMakeLists.txt); only those that cannot are listed.
option(UNITY_BATCHES "Compile the libraries and the tests in batches of source files" ON)
set(UNITY_BATCH_SIZE 8)
set(UNITY_TEST_BATCH_SIZE 8 CACHE STRING "Test files to a batch")

set(UNITY_SKIPPED_SOURCES
  export/writers/ExportToJSON.cpp   # kCrLf
  export/writers/ExportToLDIF.cpp
  export/writers/ExportToRTF.cpp
  export/writers/ExportToSQL.cpp
  export/writers/ExportToXML.cpp
  export/writers/XlsxSheet.cpp      # kMain, kRelationships
  import/WizardPreview.cpp          # LineName
  import/readers/MSExcelX.cpp       # RaiseInvalidFormat
  import/readers/OpenOfficeCalc.cpp
  import/readers/QuattroPro.cpp
  import/readers/Lotus123.cpp       # ReadRestOfStream of WorksheetRecords.h and MarkupText.h
  import/readers/WorksheetRecords.cpp
  component/ksdatabase/dbFunctionsDBFExport.cpp  # the export's enumerators clash with the import's
  controls/ksSkinDatabaseReader.cpp  # clNone: a skin colour, and a blob compression level
  # Tests that include the export's headers among the import's tests or the
  # other way round: the two libraries' enumerators clash
  tests/export/paradox_read_back.cpp
  tests/import/our_writers.cpp
  tests/import/worksheet_interop_test.cpp
  tests/office/word_import_test.cpp
  tests/gui/import_data_test.cpp
  tests/controls/skin_database.cpp   # clNone, as above
  tests/gui/runtime_gui_hooks_test.cpp  # TksFont: the runtime's and the skins'
)

# unity_batches(TARGET... [BATCH_SIZE N]): batches each target's sources,
# less the files listed above, N files to a batch (UNITY_BATCH_SIZE unless
# given).
function(unity_batches)
  if(NOT UNITY_BATCHES)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "BATCH_SIZE" "")
  if(NOT arg_BATCH_SIZE)
    set(arg_BATCH_SIZE ${UNITY_BATCH_SIZE})
  endif()
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${arg_BATCH_SIZE})
    # gcc counts a type of a batched file's anonymous namespace as foreign
    # to the batch's own file.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source ${UNITY_SKIPPED_SOURCES})
      if(EXISTS ${PROJECT_SOURCE_DIR}/${source})
        cmake_path(IS_PREFIX folder ${PROJECT_SOURCE_DIR}/${source} NORMALIZE inside)
        if(inside)
          set_source_files_properties(${PROJECT_SOURCE_DIR}/${source} TARGET_DIRECTORY ${target}
                                      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
