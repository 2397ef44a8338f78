# One static library per folder: every .cpp beside the CMakeLists.txt except the
# *_test.cpp files. All *_test.cpp files of the folder form one GoogleTest program,
# <target>_test, so that each library links its tests once.
#
#   korvex_module(<target> DEPS <libs...> TEST_DEPS <libs...>)

# The GoogleTest and GoogleMock headers are compiled once for the whole tree: every test
# program reuses the precompiled header of this small object library.
function(korvex_gtest_pch)
  if(TARGET korvex_gtest_pch)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/korvex_gtest_pch.cpp "// Carries the precompiled GoogleTest headers.\n")
  add_library(korvex_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/korvex_gtest_pch.cpp)
  target_link_libraries(korvex_gtest_pch PRIVATE GTest::gmock GTest::gtest)
  target_precompile_headers(korvex_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# An object library that only carries precompiled headers, for the targets that reuse them
# (korvex_reuse_pch): the headers are parsed once with LIBS' include paths, definitions and
# position independence, which the reusing targets must share.
#
#   korvex_pch_library(<name> LIBS <libs...> DEFINITIONS <definitions...> HEADERS <headers...>)
function(korvex_pch_library name)
  cmake_parse_arguments(P "" "" "LIBS;DEFINITIONS;HEADERS" ${ARGN})
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${name}.cpp CONTENT "// Carries precompiled headers.\n")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_definitions(${name} PRIVATE ${P_DEFINITIONS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# Makes <target> use the precompiled headers of <pch_library> in place of its own (GCC refuses,
# and -Winvalid-pch with -Werror fails the build, where their flags do not fit).
function(korvex_reuse_pch target pch_library)
  set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS OFF
                                             PRECOMPILE_HEADERS_REUSE_FROM ${pch_library})
endfunction()

# CTest runs a test program in KORVEX_TEST_SHARDS processes (KORVEX_SHORT_TEST_PROGRAMS in one),
# each with its share of the tests (GoogleTest's sharding): a process of its own per test case
# spends more on starting the sanitized program than on most tests. KORVEX_CTEST_PER_CASE lists
# every case in CTest instead.
# GoogleTest deals the cases out by count, so a case that runs far longer than the others
# (KORVEX_TESTS_ALONE) would make its shard the last to end: each such case runs as a CTest test
# of its own, started first, and the program's shards leave it out.
function(korvex_register_tests test_target)
  if(KORVEX_CTEST_PER_CASE)
    # The tests are listed when CTest starts, not after every link.
    gtest_discover_tests(${test_target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1")
    return()
  endif()
  set(alone_cases "")
  foreach(entry ${KORVEX_TESTS_ALONE})
    if(entry MATCHES "^${test_target}:(.+)$")
      list(APPEND alone_cases ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(test_case ${alone_cases})
    set(test_name ${test_target}.${test_case})
    add_test(NAME ${test_name} COMMAND ${test_target})
    # A filter that no longer names a case (one renamed) would pass without running anything;
    # the case itself still runs in the shards, which only leave out the names listed.
    set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1;GTEST_FILTER=${test_case}"
      FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests"
      COST 200)
  endforeach()
  set(shard_filter "")
  if(alone_cases)
    list(JOIN alone_cases ":" left_out)
    set(shard_filter ";GTEST_FILTER=-${left_out}")
  endif()
  set(shards ${KORVEX_TEST_SHARDS})
  if(${test_target} IN_LIST KORVEX_SHORT_TEST_PROGRAMS)
    set(shards 1)
  endif()
  math(EXPR last_shard "${shards} - 1")
  foreach(shard RANGE ${last_shard})
    math(EXPR shard_number "${shard} + 1")
    set(test_name ${test_target}.${shard_number}of${shards})
    add_test(NAME ${test_name} COMMAND ${test_target})
    set_tests_properties(${test_name} PROPERTIES ENVIRONMENT
      "UBSAN_OPTIONS=print_stacktrace=1;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}${shard_filter}")
    # On a fresh build CTest knows no run times yet and starts the tests in the order they were
    # added, which would leave the longest programs, added last, for the end of a parallel run.
    list(FIND KORVEX_LONG_TEST_PROGRAMS ${test_target} rank)
    if(rank GREATER_EQUAL 0)
      math(EXPR cost "100 - ${rank}")
      set_tests_properties(${test_name} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

function(korvex_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    # The test build compiles a library's sources in unity batches (one by default), so its
    # headers are read once a batch; the Release build of run.sh still compiles every source
    # alone, which proves that each file includes what it uses.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${KORVEX_UNITY_LIBS}
                                             UNITY_BUILD_BATCH_SIZE ${KORVEX_LIBRARY_BATCH_SIZE})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()

  if(KORVEX_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      korvex_gtest_pch()
      set(test_target ${name}_test)
      add_executable(${test_target} ${tests})
      target_link_libraries(${test_target} PRIVATE ${name} ${M_TEST_DEPS} GTest::gmock GTest::gtest_main)
      # Shared test support of the platform (the test file system).
      if(TARGET korvex_rtl_testing)
        target_link_libraries(${test_target} PRIVATE korvex_rtl_testing)
      endif()
      target_precompile_headers(${test_target} REUSE_FROM korvex_gtest_pch)
      set_target_properties(${test_target} PROPERTIES
        UNITY_BUILD ${KORVEX_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE ${KORVEX_UNITY_BATCH_SIZE})
      target_compile_definitions(${test_target} PRIVATE
        KORVEX_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
      if(NOT KORVEX_TEST_LINE_TABLES)
        # Last on the command line, so that it overrides the build type's -g1.
        target_compile_options(${test_target} PRIVATE -g0)
      endif()
      korvex_register_tests(${test_target})
    endif()
  endif()
endfunction()
