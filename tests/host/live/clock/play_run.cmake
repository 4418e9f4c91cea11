# What the play scripts share: running pmhost in WORK (under EMULATOR when given) and
# checking what it did, the failures gathered in `failures`.

# pmhost(STATUS TEXT args...): runs pmhost in WORK; its exit status and everything it printed.
function(pmhost result_status result_text)
  set(command ${PROGRAM} ${ARGN})
  if(EMULATOR)
    set(command ${EMULATOR} ${command})
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status TIMEOUT 60)
  set(${result_status} "${status}" PARENT_SCOPE)
  set(${result_text} "${out}${err}" PARENT_SCOPE)
endfunction()

# check(NAME STATUS PATTERN ACTUAL_STATUS TEXT): compares and records a failure. STATUS "crash"
# asks for any status but 0: the end by the fault (a sanitizer build's own handler, which takes
# over after pmhost's report, ends with 1).
function(check name expected pattern status text)
  set(problem "")
  if(expected STREQUAL "crash")
    if(status STREQUAL "0")
      string(APPEND problem " exit status 0, expected the end by a fault;")
    endif()
  elseif(NOT "${status}" STREQUAL "${expected}")
    string(APPEND problem " exit status ${status}, expected ${expected};")
  endif()
  if(NOT "${text}" MATCHES "${pattern}")
    string(APPEND problem " the output does not match \"${pattern}\";")
  endif()
  if(problem)
    set(failures "${failures}\n${name}:${problem}\n--- output ---\n${text}--------------" PARENT_SCOPE)
  endif()
endfunction()
