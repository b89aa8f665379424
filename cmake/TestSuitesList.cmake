# Run after a test executable's link (cmake/TestSuites.cmake): lists its
# test suites and writes, for ctest, one test per suite running that
# suite's tests.
#   cmake -D EXECUTABLE=... -D LIST_FILE=... -D SKIPPED_EXIT_CODE=... -P TestSuitesList.cmake
execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors TIMEOUT 60)
if(NOT result EQUAL 0)
  file(REMOVE ${LIST_FILE})
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${errors}${listing}")
endif()

# A suite's line is unindented and ends with its name's dot, before a
# parameterised suite's comment ("Rows/Values.  # TypeParam = ..."); its
# tests follow indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(content)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites "${suite}")
    string(APPEND content
           "add_test([==[${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==] "
           "--all-skipped-exit-code=${SKIPPED_EXIT_CODE})\n")
  endif()
endforeach()
list(JOIN suites "]==] [==[" names)
if(suites)
  string(APPEND content "set(suites [==[${names}]==])\n")
else()
  string(APPEND content "set(suites)\n")
endif()
file(WRITE ${LIST_FILE} "${content}")
