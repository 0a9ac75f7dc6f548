# Run by ctest as the setup and the cleanup of the fixture every test requires (see
# RqTesting.cmake): a test keeps what it writes inside its world, so a name that appears
# meanwhile in the build folder's parent or in the checkout holds a file that some test
# left where a user's files live. The setup notes what is there; the cleanup fails,
# naming what came, when anything did.
#
#   cmake -DRQ_GUARD=note|check -DRQ_GUARD_FOLDERS=<folders> -DRQ_GUARD_STATE=<file> -P ...
#
# Only the kinds of file that the tests and the programs they run write by name are
# looked for: programs, their scripts and records, batch files, registry hives, state
# files and the work folders. Whatever else comes and goes beside a run (a developer's
# other builds, an editor's files, a log of the run itself) is none of the tests' doing.
set(RQ_GUARD_KINDS "\\.(exe|bat|reg|ini|jsonl)$" "\\.exe\\." "^rq-" "^(SoftRewriters|Soft Rewriters|temp|windows)$")
function(rq_guard_listing out)
  set(names "")
  foreach(folder IN LISTS RQ_GUARD_FOLDERS)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*")
    foreach(entry IN LISTS entries)
      foreach(kind IN LISTS RQ_GUARD_KINDS)
        if(entry MATCHES "${kind}")
          list(APPEND names "${folder}/${entry}")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

rq_guard_listing(now)
if(RQ_GUARD STREQUAL "note")
  file(WRITE "${RQ_GUARD_STATE}" "${now}")
elseif(RQ_GUARD STREQUAL "check")
  if(NOT EXISTS "${RQ_GUARD_STATE}")
    message(FATAL_ERROR "no listing from the start of the run: ${RQ_GUARD_STATE}")
  endif()
  file(READ "${RQ_GUARD_STATE}" before)
  list(REMOVE_ITEM now ${before})
  if(now)
    list(JOIN now "\n  " came)
    message(FATAL_ERROR "a test left files outside its world:\n  ${came}")
  endif()
else()
  message(FATAL_ERROR "RQ_GUARD is note or check")
endif()
