# rq_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>] [LABELS <labels...>] [GUI] [XVFB]
#             [EACH] [TIMEOUT <s>])
#
# One test binary per unit, registered with CTest by add_test: discovering tests at
# build time would run Qt binaries without their environment. Every test runs with
# the offscreen Qt platform (unless XVFB asks for a real X server), a UTF-8 C locale
# for libarchive, and a home of its own so that no test touches the user's files.
#
# EACH makes every test of the binary a CTest test of its own, "<name>.<suite>.<test>",
# with the binary's environment and TIMEOUT as the limit of each: long tests (the
# end-to-end flows) then spread over the cores, and each is held to its own time. They
# are found when ctest starts, from the binary's own list (cmake/RqTestList.cmake), so
# nothing runs at build time.
#
# A test is labelled with its folder under tests/ and with its LABELS. The tests of the
# layers without a screen (labels platform, shared and core) are also labelled
# "sanitized": the sanitizer build builds only them (target rq_sanitized_tests) and
# runs them with ctest -L sanitized.
#
# A test's TIMEOUT is also its COST: a fresh build folder holds no times of earlier runs,
# and ctest would start the tests in the order they are defined, the longest (the
# report's kills, some three minutes) among the last, with the other cores idle while it
# ends. With the limits as costs the long ones start first; from the second run on,
# ctest goes by the times it measured.
set(RQ_SANITIZED_LABELS platform shared core)
add_custom_target(rq_sanitized_tests)

# Every test requires the fixture that notes the build folder's parent and the checkout
# before the run and fails after it when a test left anything there
# (cmake/RqOutsideGuard.cmake).
set(RQ_OUTSIDE_FIXTURE rq_outside)
function(rq_add_outside_guard)
  get_filename_component(parent "${CMAKE_BINARY_DIR}" DIRECTORY)
  set(folders "${CMAKE_SOURCE_DIR}")
  # A build in the temporary folder has the test worlds of every run beside it.
  if(NOT parent STREQUAL "/tmp" AND NOT parent STREQUAL "$ENV{TMPDIR}")
    list(APPEND folders "${parent}")
  endif()
  list(REMOVE_DUPLICATES folders)
  set(guard "${CMAKE_COMMAND}" "-DRQ_GUARD_FOLDERS=${folders}"
            "-DRQ_GUARD_STATE=${CMAKE_BINARY_DIR}/Testing/outside-before.txt")
  add_test(NAME rq_outside_before COMMAND ${guard} -DRQ_GUARD=note -P "${PROJECT_SOURCE_DIR}/cmake/RqOutsideGuard.cmake")
  add_test(NAME rq_outside_after COMMAND ${guard} -DRQ_GUARD=check -P "${PROJECT_SOURCE_DIR}/cmake/RqOutsideGuard.cmake")
  set_tests_properties(rq_outside_before PROPERTIES FIXTURES_SETUP ${RQ_OUTSIDE_FIXTURE} LABELS guard)
  set_tests_properties(rq_outside_after PROPERTIES FIXTURES_CLEANUP ${RQ_OUTSIDE_FIXTURE} LABELS guard)
endfunction()

function(rq_add_test name)
  cmake_parse_arguments(T "GUI;XVFB;EACH" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI OR T_XVFB)
    set(main rq_test_main_gui)
  else()
    set(main rq_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${main} rq_test_support ${T_LIBRARIES} rq_options)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  if(T_XVFB)
    set(platform "xcb")
  else()
    set(platform "offscreen")
  endif()
  set(environment "QT_QPA_PLATFORM=${platform};LC_ALL=C.UTF-8;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_STATE_HOME=${home}/state;XDG_RUNTIME_DIR=${home}/runtime;RQ_BUILD_DIR=${CMAKE_BINARY_DIR}")
  file(MAKE_DIRECTORY "${home}/runtime")
  # Qt takes a runtime folder only when nobody but its owner may enter it.
  file(CHMOD "${home}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(labels ${folder} ${T_LABELS})
  foreach(label IN LISTS labels)
    if(label IN_LIST RQ_SANITIZED_LABELS AND NOT T_GUI AND NOT T_XVFB)
      list(APPEND labels sanitized)
      add_dependencies(rq_sanitized_tests ${name})
      break()
    endif()
  endforeach()

  if(T_EACH)
    if(T_XVFB)
      message(FATAL_ERROR "rq_add_test(${name}): EACH runs no test under xvfb-run")
    endif()
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.tests.cmake")
    file(GENERATE OUTPUT "${list_file}" CONTENT
"set(RQ_TEST_NAME [==[${name}]==])
set(RQ_TEST_BINARY [==[$<TARGET_FILE:${name}>]==])
set(RQ_TEST_TIMEOUT [==[${T_TIMEOUT}]==])
set(RQ_TEST_ENVIRONMENT [==[${environment}]==])
set(RQ_TEST_LABELS [==[${labels}]==])
set(RQ_TEST_LISTING [==[${CMAKE_CURRENT_BINARY_DIR}/${name}.listing]==])
set(RQ_TEST_FIXTURE [==[${RQ_OUTSIDE_FIXTURE}]==])
set(RQ_TEST_CMAKE [==[${CMAKE_COMMAND}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/RqTestList.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${list_file}")
    return()
  endif()

  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} COST ${T_TIMEOUT} ENVIRONMENT "${environment}"
                                           LABELS "${labels}" FIXTURES_REQUIRED ${RQ_OUTSIDE_FIXTURE})
endfunction()
