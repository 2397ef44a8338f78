# One static library per folder: every .cpp beside the CMakeLists.txt except the
# *_test.cpp files. Each *_test.cpp becomes a GoogleTest program of its own.
#
#   korvex_module(<target> DEPS <libs...> TEST_DEPS <libs...>)
function(korvex_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()

  if(KORVEX_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(test_source ${tests})
      get_filename_component(test_stem ${test_source} NAME_WE)
      set(test_target ${name}_${test_stem})
      add_executable(${test_target} ${test_source})
      target_link_libraries(${test_target} PRIVATE ${name} ${M_TEST_DEPS} GTest::gmock GTest::gtest_main)
      target_compile_definitions(${test_target} PRIVATE
        KORVEX_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
      gtest_discover_tests(${test_target}
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1")
    endforeach()
  endif()
endfunction()
