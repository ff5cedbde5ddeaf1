# Run as a script after a test program is linked (see lumora_discover_suites
# in LumoraHelpers.cmake): lists the program's test suites with
# --gtest_list_tests and writes CTEST_FILE, one ctest test per suite (per
# test with TEST_EACH).
# Given: TEST_TARGET, TEST_EXECUTABLE, TEST_EXECUTOR (a list, may be empty),
# TEST_WORKING_DIR, TEST_PREFIX, TEST_LABEL, TEST_EACH, CTEST_FILE.

include(${CMAKE_CURRENT_LIST_DIR}/LumoraAllSkipped.cmake)

execute_process(
  COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE _output
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${_result}):\n${_output}")
endif()

# A suite's line starts in the first column ("Suite." or, for a typed or
# parametrised one, "Prefix/Suite.  # TypeParam = ..."); its tests follow,
# indented ("  Test" or "  Test/Param  # GetParam() = ...").
string(REPLACE ";" "," _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_suites)
set(_tests)
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
  elseif(_line MATCHES "^  ([^ ]+)" AND NOT _suite STREQUAL "")
    list(APPEND _tests "${_suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _suites)
if(TEST_EACH)
  set(_entries ${_tests})
else()
  set(_entries)
  foreach(_suite IN LISTS _suites)
    list(APPEND _entries "${_suite}.*")
  endforeach()
endif()

set(_script "")
set(_names)
foreach(_entry IN LISTS _entries)
  string(REGEX REPLACE "\\.\\*$" "" _name "${TEST_PREFIX}${_entry}")
  list(APPEND _names "${_name}")
  set(_args)
  foreach(_arg IN LISTS TEST_EXECUTOR)
    string(APPEND _args " [==[${_arg}]==]")
  endforeach()
  string(APPEND _args " [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_entry}]==]")
  set(_disabled "")
  if(_entry MATCHES "(^|/|\\.)DISABLED_")
    # A suite or test disabled in the source stays off, as gtest keeps it;
    # the option lets it run when the entry is enabled by hand.
    string(APPEND _args " --gtest_also_run_disabled_tests")
    set(_disabled " DISABLED TRUE")
  endif()
  string(APPEND _script "add_test([==[${_name}]==]${_args})\n")
  string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES${_disabled}"
    " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] LABELS [==[${TEST_LABEL}]==]"
    " SKIP_REGULAR_EXPRESSION [==[${LUMORA_ALL_SKIPPED}]==])\n")
endforeach()
set(_list "")
foreach(_name IN LISTS _names)
  string(APPEND _list " [==[${_name}]==]")
endforeach()
string(APPEND _script "set(${TEST_TARGET}_TESTS${_list})\n")
file(WRITE "${CTEST_FILE}" "${_script}")
