# The layer check on small trees made here: a downward include passes, an
# upward one fails and names the file, the line and both layers.
#   cmake -DPYTHON=python3 -DSCRIPT=scripts/check-layers.py -DWORK=dir -P CheckLayersTest.cmake
function(make_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/rts/System/Base.h" "#pragma once\n")
  file(WRITE "${root}/rts/lib/streflop/Float.h" "#pragma once\n")
  file(WRITE "${root}/rts/Game/Shell.h" "#pragma once\n#include \"System/Base.h\"\n#include <vector>\n")
  file(WRITE "${root}/rts/System/Log/Log.cpp" "#include \"System/Base.h\"\n#include \"lib/streflop/Float.h\"\n")
endfunction()

function(check root expectFailure expectText)
  execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${root}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(expectFailure AND rc EQUAL 0)
    message(FATAL_ERROR "the check passed ${root}, which includes upward")
  elseif(NOT expectFailure AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the check failed ${root}, which includes only downward:\n${err}")
  endif()
  if(NOT err MATCHES "${expectText}")
    message(FATAL_ERROR "expected '${expectText}' in:\n${err}")
  endif()
endfunction()

make_tree("${WORK}/down")
check("${WORK}/down" FALSE "")

make_tree("${WORK}/up")
file(APPEND "${WORK}/up/rts/System/Log/Log.cpp" "#include \"Game/Shell.h\"\n")
check("${WORK}/up" TRUE "rts/System/Log/Log.cpp:3: the system services include rts/Game/Shell.h of the engine")

make_tree("${WORK}/float")
file(WRITE "${WORK}/float/rts/lib/streflop/Float.cpp" "#include \"System/Base.h\"\n")
check("${WORK}/float" TRUE "rts/lib/streflop/Float.cpp:1: the float library include rts/System/Base.h")
file(REMOVE_RECURSE "${WORK}")
