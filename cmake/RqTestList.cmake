# Included by ctest when it reads the tests of a folder (see EACH in RqTesting.cmake):
# one CTest test per test that the binary RQ_TEST_BINARY lists, each run alone with
# --gtest_filter. The binary is asked for its list only when it is newer than the list
# kept from the last time.
# A binary whose tests cannot be listed stands as one test that prints why and fails.
function(rq_unlisted why)
  file(WRITE "${RQ_TEST_LISTING}.failed" "${why}\n")
  add_test("${RQ_TEST_NAME}" "${RQ_TEST_CMAKE}" -E cat "${RQ_TEST_LISTING}.failed")
  set_tests_properties("${RQ_TEST_NAME}" PROPERTIES FAIL_REGULAR_EXPRESSION "." LABELS "${RQ_TEST_LABELS}"
                                                   FIXTURES_REQUIRED "${RQ_TEST_FIXTURE}")
endfunction()

if(NOT EXISTS "${RQ_TEST_BINARY}")
  # Not built: ctest reports the one test as not run, as it would any missing binary.
  add_test("${RQ_TEST_NAME}" "${RQ_TEST_BINARY}")
  set_tests_properties("${RQ_TEST_NAME}" PROPERTIES FIXTURES_REQUIRED "${RQ_TEST_FIXTURE}")
  return()
endif()

if(NOT EXISTS "${RQ_TEST_LISTING}" OR "${RQ_TEST_BINARY}" IS_NEWER_THAN "${RQ_TEST_LISTING}")
  execute_process(
    COMMAND env ${RQ_TEST_ENVIRONMENT} "${RQ_TEST_BINARY}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed
    TIMEOUT 120)
  if(NOT listed EQUAL 0)
    rq_unlisted("${RQ_TEST_BINARY} --gtest_list_tests: ${listed}\n${listing}${listing_errors}")
    return()
  endif()
  file(WRITE "${RQ_TEST_LISTING}" "${listing}")
else()
  file(READ "${RQ_TEST_LISTING}" listing)
endif()

# "Suite." on a line of its own, then "  Test" lines; either may be followed by a
# comment ("  # GetParam() = ..."). Characters that mean something in a CMake list are
# taken out of the comments before the text is split into lines.
string(REGEX REPLACE "[][;\\\\]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(found 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(suite AND line MATCHES "^  ([^ #]+)")
    set(test "${suite}.${CMAKE_MATCH_1}")
    add_test("${RQ_TEST_NAME}.${test}" "${RQ_TEST_BINARY}" "--gtest_filter=${test}")
    set_tests_properties("${RQ_TEST_NAME}.${test}" PROPERTIES TIMEOUT "${RQ_TEST_TIMEOUT}"
                         COST "${RQ_TEST_TIMEOUT}" ENVIRONMENT "${RQ_TEST_ENVIRONMENT}" LABELS "${RQ_TEST_LABELS}"
                         FIXTURES_REQUIRED "${RQ_TEST_FIXTURE}")
    math(EXPR found "${found} + 1")
  endif()
endforeach()
if(found EQUAL 0)
  rq_unlisted("${RQ_TEST_BINARY} lists no test")
endif()
