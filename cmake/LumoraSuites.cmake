# Run as a script after a test program is linked (see lumora_discover_suites
# in LumoraHelpers.cmake): lists the program's test suites with
# --gtest_list_tests and writes CTEST_FILE, one ctest test per suite.
# Given: TEST_TARGET, TEST_EXECUTABLE, TEST_EXECUTOR (a list, may be empty),
# TEST_WORKING_DIR, TEST_PREFIX, TEST_LABEL, CTEST_FILE.

# Output that ends with gtest's summary of a run in which every test skipped:
# none passed, the skipped ones listed, and nothing after them (a failure, or
# a sanitizer's report, comes after and keeps the test from counting as
# skipped; a failed test fails the entry through the exit code).
set(_all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")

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
# indented.
string(REPLACE ";" "," _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_suites)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND _suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _suites)

set(_script "")
set(_names)
foreach(_suite IN LISTS _suites)
  set(_name "${TEST_PREFIX}${_suite}")
  list(APPEND _names "${_name}")
  set(_args)
  foreach(_arg IN LISTS TEST_EXECUTOR)
    string(APPEND _args " [==[${_arg}]==]")
  endforeach()
  string(APPEND _args " [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==]")
  set(_disabled "")
  if(_suite MATCHES "^DISABLED_|/DISABLED_")
    # A suite disabled in the source stays off, as gtest keeps it; the
    # option lets it run when the entry is enabled by hand.
    string(APPEND _args " --gtest_also_run_disabled_tests")
    set(_disabled " DISABLED TRUE")
  endif()
  string(APPEND _script "add_test([==[${_name}]==]${_args})\n")
  string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES${_disabled}"
    " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] LABELS [==[${TEST_LABEL}]==]"
    " SKIP_REGULAR_EXPRESSION [==[${_all_skipped}]==])\n")
endforeach()
set(_list "")
foreach(_name IN LISTS _names)
  string(APPEND _list " [==[${_name}]==]")
endforeach()
string(APPEND _script "set(${TEST_TARGET}_TESTS${_list})\n")
file(WRITE "${CTEST_FILE}" "${_script}")
