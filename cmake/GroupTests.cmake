# Run after a test program is linked (cmake -P): lists its cases and writes the CTest file that
# runs them, a group of cases of one suite per process.
#
# Starting a sanitized test program costs about half a second of CPU (loading a hundred shared
# libraries, the sanitizers' set-up, the leak check at the end), more than most of its cases take;
# a case per process spent a good part of the suite's time starting processes. Cases of one
# suite share their fixture's code and run in gtest's order, so a group runs them in one process.
# Suites whose cases need a process of their own (global state a case leaves behind that the
# next one must not see) match APART and keep a process per case.
#
# A group is named "Suite.*" ("Suite.*#2" when a suite is cut into several), a case run apart
# "Suite.Case". Variables: EXE (the program), OUT (the CTest file to write), WORKDIR, PROPS (test properties, "|" between items), APART (a
# regular expression of suite names, may be empty), GROUP (the most cases in one process),
# TMP (the folder every test is given as TMPDIR), NAMES (a folder where each program lists its
# suites, so that no two programs give CTest the same name).
#
# Each test is told how many cases it was given (DRAVIK_TEST_CASES, checked by the test main):
# gtest passes a filter that selects nothing. Its temporary files go under the build tree, not
# into the machine's /tmp.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 60
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

string(REPLACE "|" ";" props "${PROPS}")
set(case_timeout 180)
list(FIND props TIMEOUT at)
if(at GREATER -1)
  math(EXPR at "${at} + 1")
  list(GET props ${at} case_timeout)
  list(REMOVE_AT props ${at})
  math(EXPR at "${at} - 1")
  list(REMOVE_AT props ${at})
endif()

set(script "")
# A name or filter in a bracket argument, so that characters such as ; [ ] and quotes pass.
function(quoted out text)
  set(eq "=")
  while(text MATCHES "\\]${eq}\\]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

function(add_group test_name filter count)
  quoted(qname "${test_name}")
  quoted(qfilter "--gtest_filter=${filter}")
  quoted(qdir "${WORKDIR}")
  # A case keeps its own limit; a group gets the limit of one case plus a minute for each other
  # case (a loaded two-core machine runs the slowest suites at about half that), so a hang is
  # still caught within minutes.
  math(EXPR limit "${case_timeout} + 60 * (${count} - 1)")
  set(prop_text "")
  foreach(p IN LISTS props)
    quoted(qp "${p}")
    string(APPEND prop_text " ${qp}")
  endforeach()
  # A skipped case marks a test of its own as skipped; in a group it must not hide a failure of
  # another case, so there gtest's exit status alone decides.
  set(skip "")
  if(count EQUAL 1)
    set(skip " SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\"")
  endif()
  quoted(qenv "DRAVIK_TEST_CASES=set:${count};TMPDIR=set:${TMP}")
  string(APPEND script "add_test(${qname} \"${EXE}\" ${qfilter})\n"
         "set_tests_properties(${qname} PROPERTIES WORKING_DIRECTORY ${qdir}"
         "${skip} TIMEOUT ${limit} ENVIRONMENT_MODIFICATION ${qenv}${prop_text})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

# Writes the cases gathered for the current suite as groups of at most GROUP cases.
macro(flush_suite)
  if(suite)
    list(LENGTH cases n)
    math(EXPR written "${written} + ${n}")
    set(apart FALSE)
    if(NOT APART STREQUAL "" AND suite MATCHES "${APART}")
      set(apart TRUE)
    endif()
    if(apart)
      foreach(c IN LISTS cases)
        add_group("${suite}.${c}" "${suite}.${c}" 1)
      endforeach()
    elseif(n LESS_EQUAL GROUP)
      add_group("${suite}.*" "${suite}.*" ${n})
    else()
      set(part 1)
      set(filter "")
      set(in 0)
      foreach(c IN LISTS cases)
        if(filter STREQUAL "")
          set(filter "${suite}.${c}")
        else()
          string(APPEND filter ":${suite}.${c}")
        endif()
        math(EXPR in "${in} + 1")
        if(in EQUAL GROUP)
          add_group("${suite}.*#${part}" "${filter}" ${in})
          math(EXPR part "${part} + 1")
          set(filter "")
          set(in 0)
        endif()
      endforeach()
      if(in GREATER 0)
        add_group("${suite}.*#${part}" "${filter}" ${in})
      endif()
    endif()
  endif()
  set(cases "")
endmacro()

# gtest's listing: "Suite." on a line of its own (a comment may follow: "  # TypeParam = ..."),
# then "  Case" lines (a comment may follow: "  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(suites "")
set(cases "")
set(listed 0)
set(written 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE " +#.*$" "" bare "${line}")
  if(bare MATCHES "^  +(.+)$")
    list(APPEND cases "${CMAKE_MATCH_1}")
    math(EXPR listed "${listed} + 1")
  elseif(bare MATCHES "^(.+)\\.$")
    # Taken before flush_suite: its own regular expressions overwrite CMAKE_MATCH_1.
    set(next "${CMAKE_MATCH_1}")
    list(APPEND suites "${next}")
    flush_suite()
    set(suite "${next}")
  endif()
endforeach()
flush_suite()
# Every case the program lists is run by one test: a case left out would pass unseen.
if(NOT listed EQUAL written)
  message(FATAL_ERROR "${EXE}: ${listed} cases listed, ${written} given a test")
endif()

# A suite name given by two programs would merge their results under one name in the log and in
# ctest -R. Each program writes its list before it reads the others', so two linked at once
# still see each other.
get_filename_component(program "${EXE}" NAME)
string(REPLACE ";" "\n" suite_lines "${suites}")
file(WRITE "${NAMES}/${program}.suites" "${suite_lines}\n")
file(GLOB others "${NAMES}/*.suites")
foreach(other IN LISTS others)
  get_filename_component(other_program "${other}" NAME_WE)
  if(other_program STREQUAL program)
    continue()
  endif()
  file(STRINGS "${other}" other_suites)
  foreach(s IN LISTS suites)
    if(s IN_LIST other_suites)
      message(FATAL_ERROR "${program}: the suite ${s} is also a suite of ${other_program}; name it apart")
    endif()
  endforeach()
endforeach()

file(MAKE_DIRECTORY "${TMP}")
file(WRITE "${OUT}" "${script}")
