# Runs the smallest gen9 flow case of PROGRAM twice in one process (two repetitions, so the
# library calls the case twice, as it does when a run is under the minimum time) and passes
# when both report the same process_first_run_ms: the cold figure is the process's first run,
# not the last call's.
execute_process(
  COMMAND ${PROGRAM} "--benchmark_filter=^periph/flow/gen9/1/" --benchmark_min_time=0.01
          --benchmark_repetitions=2 --benchmark_format=json
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${err}")
endif()
# The statistics rows of two repetitions hold NaN, which is no JSON value.
string(REGEX REPLACE ": -?NaN" ": null" out "${out}")
string(JSON count LENGTH "${out}" benchmarks)
set(firsts "")
set(calls "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON type GET "${out}" benchmarks ${i} run_type)
  if(type STREQUAL "iteration")
    string(JSON cold GET "${out}" benchmarks ${i} process_first_run_ms)
    string(JSON first GET "${out}" benchmarks ${i} first_run_ms)
    list(APPEND firsts "${cold}")
    list(APPEND calls "${first}")
  endif()
endforeach()
list(LENGTH firsts runs)
if(NOT runs EQUAL 2)
  message(FATAL_ERROR "expected 2 runs of the case, found ${runs}\n${out}")
endif()
list(GET firsts 0 a)
list(GET firsts 1 b)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "process_first_run_ms differs between the calls of one process: ${a}, ${b} "
                      "(each call's own first run: ${calls})")
endif()
