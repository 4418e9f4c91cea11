# Runs PROGRAM (under EMULATOR when there is one) with ARGS ('|' between arguments) and checks
# its exit status is EXPECTED and, when MATCH is given, that its output matches it.
#   cmake -DPROGRAM=... -DARGS="run|--frames|lots" -DEXPECTED=2 [-DMATCH=regex] -P expect_exit.cmake
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${arguments}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${status}" STREQUAL "${EXPECTED}")
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECTED}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED MATCH AND NOT "${out}${err}" MATCHES "${MATCH}")
  message(FATAL_ERROR "output does not match \"${MATCH}\"\nstdout:\n${out}\nstderr:\n${err}")
endif()
