# The configure-time link-cycle check on small projects made here, each configured
# with the project's own helpers: libraries in a chain configure; two libraries that
# link each other, or three around a loop, fail with every library of the loop named,
# also when the closing link is added after the library was made; a link to a
# project library that does not exist fails with its name.
#   cmake -DHELPERS=cmake -DGENERATOR=Ninja -DWORK=dir -P LinkCycleTest.cmake

# name | configures | libraries, "/" between them: "lib:linked,linked", or "lib+linked"
# for a link added later | a text the failure must contain (a regular expression)
set(cases
  "chain|TRUE|tarnel_a:tarnel_b/tarnel_b:tarnel_c/tarnel_c:|"
  "pair|FALSE|tarnel_a:tarnel_b/tarnel_b:tarnel_a|tarnel_(a -> tarnel_b -> tarnel_a|b -> tarnel_a -> tarnel_b)"
  "loop|FALSE|tarnel_d:tarnel_a/tarnel_a:tarnel_b/tarnel_b:tarnel_c/tarnel_c:tarnel_a|tarnel_a -> tarnel_b -> tarnel_c -> tarnel_a|tarnel_b -> tarnel_c -> tarnel_a -> tarnel_b|tarnel_c -> tarnel_a -> tarnel_b -> tarnel_c"
  "late|FALSE|tarnel_a:tarnel_b/tarnel_b:/tarnel_b+tarnel_a|tarnel_(a -> tarnel_b -> tarnel_a|b -> tarnel_a -> tarnel_b)"
  "unknown|FALSE|tarnel_a:tarnel_gone|tarnel_a links tarnel_gone, which is no library of the project"
)

function(write_project dir libraries)
  file(REMOVE_RECURSE "${dir}")
  set(text "cmake_minimum_required(VERSION 3.25)\nproject(Planted LANGUAGES CXX)\n")
  string(APPEND text "find_package(Threads REQUIRED)\nfind_package(fmt REQUIRED)\n")
  string(APPEND text "list(APPEND CMAKE_MODULE_PATH \"${HELPERS}\")\ninclude(TarnelTargets)\n")
  string(REPLACE "/" ";" entries "${libraries}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^([a-z_]+)\\+([a-z_]+)$")
      string(APPEND text "target_link_libraries(${CMAKE_MATCH_1} PUBLIC ${CMAKE_MATCH_2})\n")
    elseif(entry MATCHES "^([a-z_]+):([a-z_,]*)$")
      set(lib ${CMAKE_MATCH_1})
      string(REPLACE "," " " deps "${CMAKE_MATCH_2}")
      file(WRITE "${dir}/${lib}.cpp" "int ${lib}() { return 0; }\n")
      string(APPEND text "tarnel_add_library(${lib} SOURCES ${lib}.cpp LIBS ${deps})\n")
    else()
      message(FATAL_ERROR "bad case entry '${entry}'")
    endif()
  endforeach()
  string(APPEND text "tarnel_check_link_cycles()\n")
  file(WRITE "${dir}/CMakeLists.txt" "${text}")
endfunction()

foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  set(configures ${CMAKE_MATCH_2})
  set(libraries ${CMAKE_MATCH_3})
  set(expected "${CMAKE_MATCH_4}")
  write_project("${WORK}/${name}/src" "${libraries}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/${name}/src" -B "${WORK}/${name}/build" -G "${GENERATOR}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  # CMake wraps long messages; the expected texts are matched on one line
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(configures AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: a project without a cycle failed to configure:\n${err}")
  elseif(NOT configures AND rc EQUAL 0)
    message(FATAL_ERROR "${name}: a project with a planted fault configured")
  endif()
  if(NOT err MATCHES "${expected}")
    message(FATAL_ERROR "${name}: expected '${expected}' in:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
