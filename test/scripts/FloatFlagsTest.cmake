# The configuration refuses contraction and fast-math flags, naming the flag: in
# CMAKE_CXX_FLAGS of the project itself, and in small projects made here with the
# project's flag settings, given through the flag variables, CXXFLAGS, a directory's
# or a target's options. The project's own flags and other optimisations pass.
#   cmake -DSOURCE=root -DGENERATOR=Ninja -DCXX=c++ -DWORK=dir -P FloatFlagsTest.cmake

function(expect_refused name rc err flag)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${name}: configured with ${flag}")
  endif()
  string(REPLACE "+" "\\+" pattern "${flag}")
  if(NOT err MATCHES "holds ${pattern}: .* Remove ${pattern}\\.")
    message(FATAL_ERROR "${name}: expected the refusal to name ${flag} in:\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
# The project itself, as the build is configured: refused before any directory is read.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/project" -G "${GENERATOR}"
                        "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=-O2 -ffp-contract=fast"
                        -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_BENCHMARKS=OFF
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
expect_refused(project "${rc}" "${err}" "-ffp-contract=fast")

# name | cache settings ("," between them) | CXXFLAGS | the library's lines | the flag refused, empty when it configures
set(cases
  "plain|||target_compile_options(planted PRIVATE -O3 -march=x86-64-v3 -ffp-contract=off -fno-fast-math)|"
  "release|CMAKE_BUILD_TYPE=Release,CMAKE_CXX_FLAGS_RELEASE=-O3 -ffast-math|||-ffast-math"
  "environment||-O2 -funsafe-math-optimizations||-funsafe-math-optimizations"
  "directory|||add_compile_options(-Ofast)|-Ofast"
  "target|||target_compile_options(planted PRIVATE -ffp-contract=on)|-ffp-contract=on"
  "expression|||target_compile_options(planted PUBLIC $<$<CONFIG:Debug>:-fassociative-math>)|-fassociative-math"
  "property|||set_property(TARGET planted APPEND_STRING PROPERTY COMPILE_FLAGS \" -freciprocal-math\")|-freciprocal-math"
)
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  string(REPLACE "," ";" settings "${CMAKE_MATCH_2}")
  set(cxxflags "${CMAKE_MATCH_3}")
  set(lines "${CMAKE_MATCH_4}")
  set(flag "${CMAKE_MATCH_5}")
  set(dir "${WORK}/${name}")
  # add_compile_options reaches only the targets made after it
  set(before "")
  set(after "${lines}")
  if(lines MATCHES "^add_compile_options")
    set(before "${lines}")
    set(after "")
  endif()
  file(WRITE "${dir}/src/planted.cpp" "float Planted(float a, float b, float c) { return a * b + c; }\n")
  file(WRITE "${dir}/src/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\nproject(Planted LANGUAGES C CXX)\n"
       "list(APPEND CMAKE_MODULE_PATH \"${SOURCE}/cmake\")\ninclude(TarnelFlags)\n${before}\n"
       "add_library(planted STATIC planted.cpp)\n${after}\n"
       "tarnel_refuse_unsafe_float_flags_in_targets(\${PROJECT_SOURCE_DIR})\n")
  set(definitions "")
  foreach(setting IN LISTS settings)
    list(APPEND definitions "-D${setting}")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "CXXFLAGS=${cxxflags}"
                          "${CMAKE_COMMAND}" -S "${dir}/src" -B "${dir}/build" -G "${GENERATOR}"
                          "-DCMAKE_CXX_COMPILER=${CXX}" ${definitions}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(flag STREQUAL "")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: the configuration failed without an unsafe flag:\n${err}")
    endif()
  else()
    expect_refused(${name} "${rc}" "${err}" "${flag}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
