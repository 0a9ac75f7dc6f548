# The tests and benchmarks link the project's libraries as shared libraries, the
# programs as static ones (RQ_SHARED_TESTS, on by default).
#
# With static libraries, a change of one file of rq_core relinked some ninety tests,
# each with the whole of every library it uses. Here each static library of the project
# gets a shared twin, "<library>_shared", built from the same object files (nothing is
# compiled twice), and every executable and static library under tests/, bench/ and
# fuzz/ links the twins instead, down the whole chain. With LINK_DEPENDS_NO_SHARED an
# executable is not relinked when a shared library it uses changes, so an edit in a
# library relinks that library's twin, the programs and the build's own tools, not the
# tests. The staged programs (./run), the stand-ins the tests start, and the build's own
# tools stay as they were: static, and relinked on every change of what they carry.
#
# A program of those folders that stands for a shipped one in a measure of its whole
# process (RQ_LINK_AS_SHIPPED: the extraction's and the download's benchmark children)
# links the static libraries, as the shipped one does.
#
# Not twinned: libraries built with hidden symbols (they export nothing, so their
# users link them as they are) and everything that is itself a shared library or a
# module. The test harness's own libraries stay static too: they carry the static
# GoogleTest, which must be in a test once only.
option(RQ_SHARED_TESTS "Link the tests against shared twins of the project's libraries" ON)

set(RQ_SHARED_TESTS_FOLDERS tests bench fuzz)

# Every target defined in `dir` and below, into the variable named `out`.
function(_rq_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _rq_targets_below("${subdir}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# `items` (a list of link items) with every twinned library replaced by its twin,
# whether named alone or as $<LINK_ONLY:...>; into the variable named `out`.
function(_rq_to_twins items out)
  set(result "")
  foreach(item IN LISTS items)
    if(TARGET "${item}" AND item IN_LIST _rq_twinned)
      set(item "${item}_shared")
    elseif(item MATCHES "^\\$<LINK_ONLY:([^>]+)>$" AND CMAKE_MATCH_1 IN_LIST _rq_twinned)
      set(item "$<LINK_ONLY:${CMAKE_MATCH_1}_shared>")
    endif()
    list(APPEND result "${item}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(_rq_make_shared_twins)
  set(test_targets "")
  set(library_targets "")
  get_property(top DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY SUBDIRECTORIES)
  foreach(dir IN LISTS top)
    _rq_targets_below("${dir}" targets)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${dir}")
    if(relative IN_LIST RQ_SHARED_TESTS_FOLDERS)
      list(APPEND test_targets ${targets})
    else()
      list(APPEND library_targets ${targets})
    endif()
  endforeach()

  set(_rq_twinned "")
  foreach(target IN LISTS library_targets)
    get_target_property(type ${target} TYPE)
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT visibility STREQUAL "hidden")
      list(APPEND _rq_twinned ${target})
    endif()
  endforeach()

  foreach(library IN LISTS _rq_twinned)
    set(twin ${library}_shared)
    add_library(${twin} SHARED $<TARGET_OBJECTS:${library}>)
    set_target_properties(${twin} PROPERTIES
      OUTPUT_NAME ${library}
      LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/shared-libs"
      LINKER_LANGUAGE CXX
      LINK_DEPENDS_NO_SHARED ON
      EXCLUDE_FROM_ALL ON
      AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
    get_target_property(links ${library} LINK_LIBRARIES)
    if(links)
      _rq_to_twins("${links}" links)
      set_property(TARGET ${twin} PROPERTY LINK_LIBRARIES "${links}")
    endif()
    # What a user of the library gets: the same, but a shared library's private
    # libraries are its own business.
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(FILTER interface EXCLUDE REGEX "^\\$<LINK_ONLY:")
      _rq_to_twins("${interface}" interface)
      set_property(TARGET ${twin} PROPERTY INTERFACE_LINK_LIBRARIES "${interface}")
    endif()
    foreach(property INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                     COMPILE_OPTIONS COMPILE_FEATURES LINK_OPTIONS LINK_DIRECTORIES)
      get_target_property(value ${library} INTERFACE_${property})
      if(value)
        set_property(TARGET ${twin} PROPERTY INTERFACE_${property} "${value}")
      endif()
    endforeach()
  endforeach()

  foreach(target IN LISTS test_targets)
    get_target_property(type ${target} TYPE)
    get_target_property(as_shipped ${target} RQ_LINK_AS_SHIPPED)
    if((NOT type STREQUAL "EXECUTABLE" AND NOT type STREQUAL "STATIC_LIBRARY") OR as_shipped)
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${target} ${property})
      if(links)
        _rq_to_twins("${links}" links)
        set_property(TARGET ${target} PROPERTY ${property} "${links}")
      endif()
    endforeach()
    if(type STREQUAL "EXECUTABLE")
      set_property(TARGET ${target} PROPERTY LINK_DEPENDS_NO_SHARED ON)
    endif()
  endforeach()
endfunction()

# The fuzz build links its targets as they are: clang keeps the sanitizers' runtime in
# the program.
if(RQ_SHARED_TESTS AND RQ_BUILD_TESTS AND NOT RQ_BUILD_FUZZ)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _rq_make_shared_twins)
endif()
