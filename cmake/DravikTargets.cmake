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

# dravik_test(<target> [DEPS <targets>...] [PROPERTIES <ctest property> <value>...])
#   One GoogleTest program from every *_test.cpp of the calling folder; each test case is
#   its own CTest test so that ctest -j spreads them over the cores. PROPERTIES are set on every
#   test case of the program (they may override the time-out of 120 s).
#   The cases are listed when the program is linked, not at every ctest run, where the listing
#   of all programs one after another held up the start of the tests.
function(dravik_test name)
  cmake_parse_arguments(A "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  dravik_keep_xlib_apart(${srcs})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock dravik_test_main)
  target_compile_definitions(${name} PRIVATE
    DRAVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    DRAVIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 120 ${A_PROPERTIES})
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
