# The run command's configuration (scripts/run.sh: Release, no tests) refuses a
# benchmark that leans on the tests, naming it: one linking the test framework and
# one linking the tests' support library, each planted in a copy of the tree. A
# newcomer's first build would otherwise fail where CI never looked.
#   cmake -DSOURCE=root -DGENERATOR=Ninja -DCC=cc -DCXX=c++ -DWORK=dir -P RunConfigurationTest.cmake

file(REMOVE_RECURSE "${WORK}")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE}" "${SOURCE}/*")
set(tree "${WORK}/tree")
foreach(entry IN LISTS entries)
  # build directories and the version control's own
  if(NOT entry MATCHES "^(build|\\.)")
    file(COPY "${SOURCE}/${entry}" DESTINATION "${tree}")
  endif()
endforeach()
file(READ "${tree}/bench/CMakeLists.txt" bench_lists)
file(WRITE "${tree}/bench/Planted.cpp" "#include <benchmark/benchmark.h>\n")

# name | the planted benchmark's libraries | what the refusal must say
set(cases
  "framework|tarnel_system GTest::gtest|Target \"bench_planted\" links to: GTest::gtest but the target was not found"
  "support|tarnel_system tarnel_test_support|The benchmark bench_planted links tarnel_test_support, which this configuration does not build"
)
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  set(libs ${CMAKE_MATCH_2})
  set(expected ${CMAKE_MATCH_3})
  # first of the benchmarks, so that every check the file makes sees it
  string(REPLACE "add_custom_target(tarnel_benchmarks)\n"
         "add_custom_target(tarnel_benchmarks)\ntarnel_add_benchmark(bench_planted SOURCES Planted.cpp LIBS ${libs})\n"
         planted "${bench_lists}")
  if(planted STREQUAL bench_lists)
    message(FATAL_ERROR "bench/CMakeLists.txt no longer makes tarnel_benchmarks: plant the benchmark elsewhere")
  endif()
  file(WRITE "${tree}/bench/CMakeLists.txt" "${planted}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${WORK}/${name}" -G "${GENERATOR}"
                          "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_CXX_COMPILER=${CXX}"
                          -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " flat "${err}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the run command's configuration accepted a benchmark linking ${libs}")
  endif()
  string(FIND "${flat}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: expected the refusal to say \"${expected}\" in:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
