# Builds each planted target alone in the configured build directory.
#   cmake -DBUILD_DIR=build -DCASES="target:File:warning|..." -P CheckPlantedWarnings.cmake
# A case with a warning name must fail and name that warning (clang rejects
# narrowing as an error of its own); the case without one must build.
string(REPLACE "|" ";" cases "${CASES}")
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE ":" ";" parts "${entry}")
  list(LENGTH parts count)
  list(GET parts 0 target)
  set(warning "")
  if(count GREATER 2)
    list(GET parts 2 warning)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target ${target}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(warning STREQUAL "")
    if(NOT rc EQUAL 0)
      string(APPEND failures "${target} should build:\n${out}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failures "${target} built despite its -W${warning}\n")
  elseif(NOT out MATCHES "error:.*${warning}")
    string(APPEND failures "${target} failed without naming -W${warning}:\n${out}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
