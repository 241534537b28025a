# Sources that include Xlib (its macros None, Status, Bool, ... would rename names in the files
# after them in a unity batch) are compiled on their own.
function(dravik_keep_xlib_apart)
  foreach(src IN LISTS ARGN)
    file(STRINGS ${src} xlib REGEX "#include <(X11/|gdk/gdkx\\.h)")
    if(xlib)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# dravik_library(<target> [DEPS <targets>...])
#   One static library from every .cpp file of the calling folder. Headers are included
#   from the project root ("base/StrUtil.h"), so every library exports that root.
function(dravik_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    dravik_keep_xlib_apart(${srcs})
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# dravik_test(<target> [DEPS <targets>...] [APART <regex>] [PROPERTIES <ctest property> <value>...])
#   One GoogleTest program from every *_test.cpp of the calling folder. Its cases are listed when
#   the program is linked (not at every ctest run) and run a group of cases of one suite per
#   process (cmake/GroupTests.cmake), so that ctest -j spreads the groups over the cores.
#   Suites matching APART run a case per process. PROPERTIES are set on every test (TIMEOUT is
#   a case's limit, 180 s unless given, as the test command gives tests without one; a group's grows with its cases).
#   DRAVIK_TEST_GROUP is the most cases in one group; 1 gives every case its own process.
set(DRAVIK_TEST_GROUP 12 CACHE STRING "The most test cases run in one process")
function(dravik_test name)
  cmake_parse_arguments(A "" "APART" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  dravik_keep_xlib_apart(${srcs})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock dravik_test_main)
  # The tests' paths come from a header, not the command line (tests/support/TestPaths.h).
  target_compile_options(${name} PRIVATE "SHELL:-include tests/support/TestPaths.h")
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  string(REPLACE ";" "|" props "${A_PROPERTIES}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D OUT=${ctest_file}
            -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D PROPS=${props}
            -D APART=${A_APART} -D GROUP=${DRAVIK_TEST_GROUP}
            -D TMP=${PROJECT_BINARY_DIR}/tmp -D NAMES=${PROJECT_BINARY_DIR}/test-suites
            -P ${PROJECT_SOURCE_DIR}/cmake/GroupTests.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  # A change to the grouping links the program again, so its test file is written anew.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/GroupTests.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# dravik_bench(<target> [DEPS <targets>...])
#   One Google Benchmark program from every *.cpp of the calling folder. Not a test.
function(dravik_bench name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
