# add_test_suites(TARGET WORKING_DIRECTORY DIR [ENVIRONMENT VAR=VALUE...]):
# one ctest test per test suite of TARGET, a gtest executable, rather than
# one per test. A test process costs its start (about 0.2 s in the sanitizer
# build: the sanitizer's own start, the executable's relocations and the leak
# check at its end), which two thousand tests paid one at a time; a suite's
# tests share one process, as they do when the executable runs by hand.
#
# The suites are listed from the executable after each link (as
# gtest_discover_tests lists tests), so a new suite needs no edit here.
# `ctest -R Suite` runs a suite; a test alone runs from the executable with
# --gtest_filter. A suite whose every test was skipped reports itself
# skipped (the shared main's --all-skipped-exit-code).
set(TEST_SUITES_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)
set(TEST_SUITES_SKIPPED_EXIT_CODE 77)

function(add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "ENVIRONMENT")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${target}> -D LIST_FILE=${list_file}
            -D SKIPPED_EXIT_CODE=${TEST_SUITES_SKIPPED_EXIT_CODE} -P ${TEST_SUITES_LIST_SCRIPT}
    BYPRODUCTS ${list_file}
    VERBATIM)
  # The properties every suite of the target takes, set once the list
  # (written at build time) names them.
  set(properties "WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==] SKIP_RETURN_CODE ${TEST_SUITES_SKIPPED_EXIT_CODE}")
  if(arg_ENVIRONMENT)
    list(JOIN arg_ENVIRONMENT ";" environment)
    string(APPEND properties " ENVIRONMENT [==[${environment}]==]")
  endif()
  # A suite's name is its ctest entry's: a name two executables both use
  # would be one entry, run with the properties of whichever came last, so
  # it stops ctest.
  file(WRITE ${include_file}
       "if(EXISTS [==[${list_file}]==])\n"
       "  include([==[${list_file}]==])\n"
       "  foreach(suite IN LISTS suites)\n"
       "    list(FIND test_suites_seen \${suite} at)\n"
       "    if(NOT at EQUAL -1)\n"
       "      message(FATAL_ERROR \"The test suite \${suite} of ${target} has the name of another executable's suite\")\n"
       "    endif()\n"
       "  endforeach()\n"
       "  list(APPEND test_suites_seen \${suites})\n"
       "  if(suites)\n"
       "    set_tests_properties(\${suites} PROPERTIES ${properties})\n"
       "  endif()\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
