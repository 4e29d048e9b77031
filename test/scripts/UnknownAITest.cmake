# A start script naming a skirmish AI that is not installed ends the game at its
# load, the AI named in the error, with a non-zero exit: in the headless program
# and in the windowed one (on a virtual display), never a match with an idle team.
# scripts/demo-match.py --ai fails on the same log. The start script is the demo
# match's, written by demo-match.py.
#   cmake -DPYTHON=python3 -DDEMO_MATCH=demo-match.py -DHEADLESS=program -DWINDOWED=program
#         -DXVFB_RUN=xvfb-run -DWORK=dir -P UnknownAITest.cmake

file(REMOVE_RECURSE "${WORK}")
set(error "the skirmish AI \"Nosuch\" of team 1 is not installed")

execute_process(COMMAND "${PYTHON}" "${DEMO_MATCH}" --engine "${HEADLESS}" --data-dir "${WORK}" --time-limit 1
                        --threads 1 --no-replay --ai Nosuch
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
if(rc EQUAL 0 OR NOT out MATCHES "the match on 1 threads played without the skirmish AI Nosuch: .*${error}")
  message(FATAL_ERROR "demo-match.py --ai Nosuch ended with ${rc}, expected 1 and the load's error:\n${out}")
endif()

function(expect_load_error name)
  execute_process(COMMAND ${ARGN} --write-dir "${WORK}" --config "${WORK}/demo-settings-1.cfg" "${WORK}/demo-script.txt"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
  if(NOT rc MATCHES "^[0-9]+$" OR rc EQUAL 0)
    message(FATAL_ERROR "${name}: the game with an unknown AI ended with \"${rc}\", expected a non-zero exit:\n${out}")
  endif()
  string(FIND "${out}" "${error}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: expected \"${error}\" in:\n${out}")
  endif()
  if(out MATCHES "\\[Game::SimFrame\\] frame=[0-9]+ checksum=|game over at frame")
    message(FATAL_ERROR "${name}: the game went on without its AI:\n${out}")
  endif()
endfunction()
expect_load_error(headless "${HEADLESS}")
expect_load_error(windowed "${XVFB_RUN}" -a -s "-screen 0 1024x768x24" "${WINDOWED}" --window)
file(REMOVE_RECURSE "${WORK}")
