# rq_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>] [LABELS <labels...>] [GUI] [XVFB]
#             [TIMEOUT <s>])
#
# One test binary per unit, registered with CTest by add_test: discovering tests at
# build time would run Qt binaries without their environment. Every test runs with
# the offscreen Qt platform (unless XVFB asks for a real X server), a UTF-8 C locale
# for libarchive, and a home of its own so that no test touches the user's files.
#
# A test is labelled with its folder under tests/ and with its LABELS. The tests of the
# layers without a screen (labels platform, shared and core) are also labelled
# "sanitized": the sanitizer build builds only them (target rq_sanitized_tests) and
# runs them with ctest -L sanitized.
set(RQ_SANITIZED_LABELS platform shared core)
add_custom_target(rq_sanitized_tests)

function(rq_add_test name)
  cmake_parse_arguments(T "GUI;XVFB" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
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
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    set(platform "xcb")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(platform "offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};LC_ALL=C.UTF-8;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_STATE_HOME=${home}/state;RQ_BUILD_DIR=${CMAKE_BINARY_DIR}")
  file(MAKE_DIRECTORY "${home}")

  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(labels ${folder} ${T_LABELS})
  foreach(label IN LISTS labels)
    if(label IN_LIST RQ_SANITIZED_LABELS AND NOT T_GUI AND NOT T_XVFB)
      list(APPEND labels sanitized)
      add_dependencies(rq_sanitized_tests ${name})
      break()
    endif()
  endforeach()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
endfunction()
