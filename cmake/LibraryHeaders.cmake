# Every batch of a library parses the same standard and runtime headers
# again. share_precompiled_headers(HEADERS h... TARGETS first others...)
# parses them once, into a precompiled header of the first target, which the
# other targets reuse: one header per build is worth it where a header per
# target is not. The targets must compile with the same options and
# definitions, or the compiler refuses the header.
#
# Clang only: the libraries' batches took 16% less processor time in the
# sanitizer build and 13% less in the thread sanitizer's, the headers' own
# compile (4 and 8 seconds) counted; gcc, which loads its far larger header
# whole, saved 2% (measured cold, before and after side by side).
#
# Clang stamps the header with its time, which would keep the compiler cache
# from hitting in another clone: the stamp is left out (the cache is told to
# overlook the header's macros, see scripts/test.sh).
function(share_precompiled_headers)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "HEADERS;TARGETS")
  list(POP_FRONT arg_TARGETS first)
  target_precompile_headers(${first} PRIVATE ${arg_HEADERS})
  foreach(target ${first} ${arg_TARGETS})
    target_compile_options(${target} PRIVATE SHELL:-Xclang -fno-pch-timestamp)
  endforeach()
  foreach(target ${arg_TARGETS})
    target_precompile_headers(${target} REUSE_FROM ${first})
  endforeach()
endfunction()
