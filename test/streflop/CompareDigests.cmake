# Runs the digest program of each build variant and fails unless all print the
# same text. Called by ctest:
#   cmake -DPROGRAMS="a|b|c" -DPROBE=a -DV3_PROGRAM=c -P CompareDigests.cmake
# PROBE, a baseline build, answers whether this processor runs V3_PROGRAM (the
# x86-64-v3 build, which needs AVX2); on one that does not, that build is left
# out with a message instead of dying on an illegal instruction.
string(REPLACE "|" ";" programs "${PROGRAMS}")
execute_process(COMMAND "${PROBE}" --runs-x86-64-v3 OUTPUT_VARIABLE runsV3 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT runsV3 MATCHES "^(yes|no)$")
  message(FATAL_ERROR "${PROBE} --runs-x86-64-v3 failed with ${rc}: ${runsV3}")
endif()
if(runsV3 STREQUAL "no")
  list(REMOVE_ITEM programs "${V3_PROGRAM}")
  message(STATUS "this processor lacks AVX2 (x86-64-v3): ${V3_PROGRAM} is not run")
endif()
set(reference "")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${program}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} failed with ${rc}")
  endif()
  if(reference STREQUAL "")
    set(reference "${out}")
    set(referenceProgram "${program}")
  elseif(NOT out STREQUAL reference)
    message(FATAL_ERROR "digests differ:\n${referenceProgram}:\n${reference}\n${program}:\n${out}")
  endif()
endforeach()
message(STATUS "all digests equal:\n${reference}")
