# Runs PROGRAM and passes when it exits with 0, its output matches PASS and does not
# match FAIL (when given). Used for the host program, whose exit code a pass pattern alone
# would hide.
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}")
endif()
if(NOT out MATCHES "${PASS}")
  message(FATAL_ERROR "the output does not match: ${PASS}\n${out}")
endif()
if(DEFINED FAIL AND out MATCHES "${FAIL}")
  message(FATAL_ERROR "the output matches what it must not: ${FAIL}\n${out}")
endif()
