# The demo maker server's flashing-tool archives (its "/quelmora/rewriter/" folder):
# each holds the stand-ins of one chipset maker's tools that this build makes.
#
#   rq_tool_archive(<archive file name> FOLDER <folder in the archive> TOOLS <tool>...)
#
# A stand-in is whatever executable of the project (outside tests/ and bench/) has the
# tool's file name as its OUTPUT_NAME, wherever it is defined: a flow's stand-in lands
# in its archive once its target exists, without naming the archive. The archives are
# made once the whole project is read, by `rq-catalogue --tool-archive`, into the demo
# files' www folder (server names in lower case: the assistant asks for them so), after
# the catalogue builder, which empties that folder; target rq_tool_archives.

function(rq_tool_archive archive)
  cmake_parse_arguments(A "" "FOLDER" "TOOLS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY RQ_TOOL_ARCHIVES "${archive}")
  set_property(GLOBAL PROPERTY "RQ_TOOL_ARCHIVE_FOLDER_${archive}" "${A_FOLDER}")
  set_property(GLOBAL PROPERTY "RQ_TOOL_ARCHIVE_TOOLS_${archive}" "${A_TOOLS}")
  get_property(scheduled GLOBAL PROPERTY RQ_TOOL_ARCHIVES_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY RQ_TOOL_ARCHIVES_SCHEDULED TRUE)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _rq_make_tool_archives)
  endif()
endfunction()

# Every executable target of `dir` and its subfolders, into the global property
# RQ_TOOL_ARCHIVE_CANDIDATES.
function(_rq_collect_executables dir)
  if(dir MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench)(/|$)")
    return()
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_property(GLOBAL APPEND PROPERTY RQ_TOOL_ARCHIVE_CANDIDATES ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _rq_collect_executables("${subdir}")
  endforeach()
endfunction()

function(_rq_make_tool_archives)
  set_property(GLOBAL PROPERTY RQ_TOOL_ARCHIVE_CANDIDATES "")
  _rq_collect_executables("${CMAKE_SOURCE_DIR}")
  get_property(candidates GLOBAL PROPERTY RQ_TOOL_ARCHIVE_CANDIDATES)
  get_property(archives GLOBAL PROPERTY RQ_TOOL_ARCHIVES)
  set(folder "${CMAKE_BINARY_DIR}/catalogue/www/quelmora/rewriter")
  set(outputs "")
  foreach(archive IN LISTS archives)
    get_property(inner GLOBAL PROPERTY "RQ_TOOL_ARCHIVE_FOLDER_${archive}")
    get_property(tools GLOBAL PROPERTY "RQ_TOOL_ARCHIVE_TOOLS_${archive}")
    set(programs "")
    set(found "")
    foreach(tool IN LISTS tools)
      foreach(target IN LISTS candidates)
        get_target_property(name ${target} OUTPUT_NAME)
        if(name STREQUAL tool)
          list(APPEND programs "$<TARGET_FILE:${target}>")
          list(APPEND found ${target})
          break()
        endif()
      endforeach()
    endforeach()
    string(TOLOWER "${archive}" served)
    set(output "${folder}/${served}")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              $<TARGET_FILE:rq-catalogue> --tool-archive "${output}" "${inner}" ${programs}
      DEPENDS rq-catalogue ${found} "${CMAKE_BINARY_DIR}/catalogue/Zedivid.qel"
      COMMENT "Building the demo tool archive ${archive}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(rq_tool_archives ALL DEPENDS ${outputs})
  add_dependencies(rq_tool_archives rq_delivered_databases)
endfunction()
