# Helpers that keep per-directory CMake files short and alike.

include(${CMAKE_CURRENT_LIST_DIR}/TarnelLinkCheck.cmake)

# Test programs link shared copies of the engine libraries (tarnel_link_tests_to_shared_engine).
if(TARNEL_SANITIZE OR TARNEL_TSAN)
  set(tarnel_test_shared_default ON)
else()
  set(tarnel_test_shared_default OFF)
endif()
option(TARNEL_TEST_SHARED_ENGINE "Link the test programs with shared copies of the engine libraries"
       ${tarnel_test_shared_default})

# tarnel_add_library(name [REGISTRATIONS] SOURCES a.cpp b.cpp [LIBS dep...])
# One static library of one folder's sources (docs/layout.md); headers are included
# relative to rts/.
# LIBS names every library this one calls, engine libraries and packages alike.
# They are linked PUBLIC, so a program names only the libraries it calls itself.
#
# REGISTRATIONS marks a library whose objects register something during static
# initialisation: registered classes, configuration variables, log sections,
# or hooks that a higher layer installs for a lower one (definition lookups,
# the clip-space query, the Lua allocator's host calls). Nothing refers to such
# an object by name, so an ordinary archive link would drop it and the program
# would silently miss the registration (--list-config-vars and --test-creg
# must see all of them). Every program that links such a library, directly or
# through another one, links all of its objects.
function(tarnel_add_library name)
  cmake_parse_arguments(ARG "REGISTRATIONS" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  tarnel_register_library(${name})
  if(TARNEL_TEST_SHARED_ENGINE)
    # The test programs' copy (tarnel_link_tests_to_shared_engine), made here so
    # that its links find the packages this directory looks up.
    add_library(${name}_shared SHARED EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${name}>)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/rts)
  target_link_libraries(${name} PUBLIC Threads::Threads fmt::fmt ${ARG_LIBS})
  if(ARG_REGISTRATIONS)
    # A link option rather than $<LINK_LIBRARY:WHOLE_ARCHIVE,...>: link options
    # are written once, before the objects and archives, however many paths lead
    # a program to the library (an archive linked whole twice would define
    # everything twice); the plain mention of the archive later on adds nothing.
    target_link_options(${name} INTERFACE "LINKER:--whole-archive,$<TARGET_FILE:${name}>,--no-whole-archive")
  endif()
endfunction()

# tarnel_add_test(name SOURCES a.cpp [LIBS dep...] [LABELS slow]
#                 [THREADED [gtest-filter] [THREADED_SOURCES a.cpp...] [THREADED_REPEAT n]]
#                 [GOLDEN gtest-filter] [STATIC_ENGINE])
# One GoogleTest executable per test directory, linked with the shared test
# main and the test helpers (test/TestSupport.h); LIBS names the libraries the
# tests call. The program is one ctest test: its cases run in one process.
# Starting an instrumented program costs about as much as an average case, so a
# process per case made the suite several times slower on a small machine;
# GoogleTest still names each failing case in the output.
#
# THREADED marks a program whose cases run code on several threads: every case,
# or those the filter selects. A ThreadSanitizer build gives them a ctest entry
# of their own, NAME.tsan, labelled tsan, which scripts/tsan.sh builds and runs;
# they repeat TARNEL_TSAN_REPEAT times, or THREADED_REPEAT times where a run is
# long. (A flag rather than GoogleTest's environment variable, which the programs
# that start copies of themselves would pass on.) An entry whose filter selects no
# case fails: a renamed case would otherwise drop out of the stress unnoticed.
#
# THREADED_SOURCES, beside a filter, names the program's sources that hold the
# cases it selects and the helper files those call. A ThreadSanitizer build
# compiles the program from them alone: the other cases never run there, and
# their instrumented compile was about half of that build's time. Every other
# build compiles all of SOURCES; each one checks that the list names only the
# program's own sources.
#
# STATIC_ENGINE keeps the engine libraries linked into the program, as the
# shipped programs have them, for cases that look at where the engine's code
# lies (the program's own file); the others load shared copies
# (tarnel_link_tests_to_shared_engine).
#
# GOLDEN names the cases that compare a whole simulation run with golden values
# (test/TestGolden.h). Both compilers must compute them: clang's build of
# scripts/test.sh runs every program, g++'s optimised build (scripts/optimised.sh)
# those labelled `optimised`, so a program with such cases carries that label. A
# slow program cannot (the optimised run is short): a build configured with
# TARNEL_GOLDEN_RUN gives its cases a ctest entry of their own, NAME.golden,
# labelled golden and slow, which scripts/optimised.sh builds
# (tarnel_golden_slow_programs) and runs under TARNEL_SLOW=1.
set(TARNEL_TEST_TIMEOUT 900 CACHE STRING "Seconds a test program may run")
set(TARNEL_SLOW_TEST_TIMEOUT 3600 CACHE STRING "Seconds a test program labelled slow may run")
if(TARNEL_TSAN)
  set(TARNEL_TSAN_REPEAT 5 CACHE STRING "Runs of each threaded case in the ThreadSanitizer stress")
  add_custom_target(tarnel_tsan_programs)
endif()
option(TARNEL_GOLDEN_RUN "Give the slow golden-value cases ctest entries of their own" OFF)
if(TARNEL_GOLDEN_RUN)
  add_custom_target(tarnel_golden_slow_programs)
endif()
function(tarnel_add_test name)
  cmake_parse_arguments(ARG "STATIC_ENGINE" "THREADED;THREADED_REPEAT;GOLDEN" "SOURCES;THREADED_SOURCES;LIBS;LABELS"
                        ${ARGN})
  _tarnel_take_test_helpers(ARG_SOURCES helpers)
  if(ARG_THREADED_SOURCES)
    _tarnel_take_test_helpers(ARG_THREADED_SOURCES threaded_helpers)
    foreach(helper IN LISTS threaded_helpers)
      if(NOT helper IN_LIST helpers)
        message(FATAL_ERROR "${name}: THREADED_SOURCES names a file of ${helper}, which is not among the "
                            "program's sources: add it to SOURCES or drop it from THREADED_SOURCES")
      endif()
    endforeach()
    # (a ThreadSanitizer build compiles the program from its threaded sources alone)
    if(TARNEL_TSAN)
      set(helpers ${threaded_helpers})
    endif()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_STATIC_ENGINE)
    set_property(TARGET ${name} PROPERTY TARNEL_STATIC_ENGINE ON)
  endif()
  target_link_libraries(${name} PRIVATE ${helpers} tarnel_test_main tarnel_test_support GTest::gtest GTest::gmock
                                        ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  target_compile_definitions(${name} PRIVATE TARNEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/test/data")
  tarnel_test_compile_speedup(${name})
  tarnel_test_link_without_pie(${name})
  set(labels unit)
  set(timeout ${TARNEL_TEST_TIMEOUT})
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  tarnel_test_optimisation(${name} "${labels}" "${ARG_GOLDEN}")
  if("optimised" IN_LIST labels OR ARG_GOLDEN)
    foreach(helper IN LISTS helpers)
      set_property(TARGET ${helper} PROPERTY TARNEL_TEST_HELPER_OPTIMISED ON)
    endforeach()
  endif()
  # (a ThreadSanitizer build builds its threaded programs alone)
  if(NOT TARNEL_TSAN OR DEFINED ARG_THREADED OR "THREADED" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    foreach(helper IN LISTS helpers)
      set_property(TARGET ${helper} APPEND PROPERTY TARNEL_TEST_HELPER_USERS ${name})
    endforeach()
  endif()
  if("slow" IN_LIST labels)
    set(timeout ${TARNEL_SLOW_TEST_TIMEOUT})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_property(GLOBAL APPEND PROPERTY TARNEL_TEST_PROGRAMS "${name}|${CMAKE_CURRENT_SOURCE_DIR}")
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
  # Labelled `optimised`: also run in the shipped configuration (scripts/optimised.sh).
  if("optimised" IN_LIST labels)
    add_dependencies(tarnel_optimised_tests ${name})
  endif()
  if(DEFINED ARG_THREADED OR "THREADED" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    tarnel_add_threaded_cases(${name} "${ARG_THREADED}" "${ARG_THREADED_REPEAT}")
  endif()
  if(ARG_GOLDEN)
    tarnel_add_golden_cases(${name} "${ARG_GOLDEN}" "${labels}" ${timeout})
  endif()
  if(ARG_THREADED_SOURCES)
    if(NOT ARG_THREADED)
      message(FATAL_ERROR "${name}: THREADED_SOURCES needs the THREADED filter that selects their cases; "
                          "a program whose every case is threaded is built whole")
    endif()
    set_property(TARGET ${name} PROPERTY TARNEL_THREADED_SOURCES ${ARG_THREADED_SOURCES})
    # At the end of the directory, so that sources added to the program after this
    # call (target_sources) count among its own.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tarnel_keep_threaded_sources [[${name}]])")
  endif()
endfunction()

# tarnel_add_test_helper(name SOURCES a.cpp [LIBS dep...])
# A helper file that many test programs list among their sources (the archive
# writer, the map maker, the GL test context): compiled once, as the programs'
# own units are, into an object library that every program listing the file
# links in its place (tarnel_add_test). Listed in some eighty programs, the
# archive and map helpers were compiled some eighty times in each build. LIBS
# names what compiling the file needs; the programs keep naming what their
# links need, as before. Declared before the programs that list the file.
function(tarnel_add_test_helper name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC tarnel_test_support GTest::gtest GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  target_compile_definitions(${name} PRIVATE TARNEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/test/data")
  tarnel_test_compile_speedup(${name})
  # the programs' objects: position-independent for an executable, which the
  # precompiled header they share must match
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIE)
  # Compiled as the programs that link it are (tarnel_test_optimisation), once all
  # of them are known: optimised if an optimised build runs one of them, else as
  # the programs it only checks, whose links never happen.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _tarnel_settle_test_helper [[${name}]])")
  set_property(TARGET ${name} PROPERTY TARNEL_TEST_HELPER ON)
  set_property(GLOBAL APPEND PROPERTY TARNEL_TEST_HELPERS ${name})
  tarnel_absolute_paths(paths ${ARG_SOURCES})
  set_property(TARGET ${name} PROPERTY TARNEL_TEST_HELPER_PATHS ${paths})
  foreach(path IN LISTS paths)
    set_property(GLOBAL APPEND PROPERTY TARNEL_TEST_HELPER_FILES "${path}|${name}")
  endforeach()
endfunction()

function(_tarnel_settle_test_helper name)
  # Compiled alone, a helper file costs about what it cost inside a program's
  # unit (the headers it shares with the program's tests are parsed once more),
  # so it does not pay for a single program: the ThreadSanitizer build, which
  # builds the threaded programs alone, has several helpers with one. Such a
  # program compiles the file among its own, as it would without the helper.
  get_property(users TARGET ${name} PROPERTY TARNEL_TEST_HELPER_USERS)
  list(LENGTH users count)
  if(count LESS 2)
    get_target_property(paths ${name} TARNEL_TEST_HELPER_PATHS)
    foreach(user IN LISTS users)
      get_target_property(items ${user} LINK_LIBRARIES)
      list(REMOVE_ITEM items ${name})
      set_property(TARGET ${user} PROPERTY LINK_LIBRARIES "${items}")
      target_sources(${user} PRIVATE ${paths})
    endforeach()
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  get_target_property(optimised ${name} TARNEL_TEST_HELPER_OPTIMISED)
  if(optimised)
    tarnel_test_optimisation(${name} "optimised" "")
  else()
    tarnel_test_optimisation(${name} "unit" "")
  endif()
endfunction()

# Takes the files of the helpers (tarnel_add_test_helper) out of the list named
# `sources`; `out` gets the helpers' libraries.
function(_tarnel_take_test_helpers sources out)
  get_property(entries GLOBAL PROPERTY TARNEL_TEST_HELPER_FILES)
  set(kept "")
  set(helpers "")
  foreach(source IN LISTS ${sources})
    set(helper "")
    if(entries AND NOT source MATCHES "^\\$<")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
      foreach(entry IN LISTS entries)
        if(entry MATCHES "^(.*)[|]([^|]*)$" AND CMAKE_MATCH_1 STREQUAL path)
          set(helper ${CMAKE_MATCH_2})
        endif()
      endforeach()
    endif()
    if(helper)
      list(APPEND helpers ${helper})
    else()
      list(APPEND kept "${source}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES helpers)
  set(${sources} "${kept}" PARENT_SCOPE)
  set(${out} "${helpers}" PARENT_SCOPE)
endfunction()

# Test programs link the engine as shared libraries, one beside each engine
# library and built from its objects (no compile of its own): an instrumented
# test program that linked its part of the engine into itself wrote about 50 MB,
# for each of some 200 programs, most of the clang build's 18 GB (8.5 with the
# shared libraries), and its links waited on the disk more than they computed.
# The shipped programs, the fuzz programs and the other helpers keep the static
# libraries.
#
# A shared library carries every object of its library, as the whole-archive
# link of a library with registrations does (tarnel_add_library), and each one
# loads the libraries it calls, so a program loads what its static link would
# have carried and no more (the simulation's programs still load no window or
# sound library, test/scripts/NoWindowLibrariesTest.cmake). The sanitizer
# runtimes stay in the program, which exports what the libraries call. A test
# program linked so carries the property TARNEL_SHARED_ENGINE.

# The shared counterpart of a link item: an engine library's, itself for anything else.
function(_tarnel_shared_item item all out)
  if(item IN_LIST all)
    set(${out} ${item}_shared PARENT_SCOPE)
  elseif(item MATCHES "^\\$<LINK_ONLY:(.*)>$" AND CMAKE_MATCH_1 IN_LIST all)
    set(${out} "$<LINK_ONLY:${CMAKE_MATCH_1}_shared>" PARENT_SCOPE)
  else()
    foreach(lib IN LISTS all)
      if(item MATCHES "(^|[^A-Za-z0-9_])${lib}($|[^A-Za-z0-9_])" AND item MATCHES "^\\$<")
        message(FATAL_ERROR "a link item names the engine library ${lib} inside an expression (${item}), "
                            "which the test programs' shared link cannot follow: name it plainly")
      endif()
    endforeach()
    set(${out} "${item}" PARENT_SCOPE)
  endif()
endfunction()

function(_tarnel_shared_items all out)
  set(items "")
  foreach(item IN LISTS ARGN)
    _tarnel_shared_item("${item}" "${all}" mapped)
    list(APPEND items "${mapped}")
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# Called once, after every directory has been added.
function(tarnel_link_tests_to_shared_engine)
  # (without tests the copies are made but never built)
  if(NOT TARNEL_TEST_SHARED_ENGINE OR NOT TARGET tarnel_test_main)
    return()
  endif()
  get_property(all GLOBAL PROPERTY TARNEL_LIBRARIES)
  foreach(lib IN LISTS all)
    set(shared ${lib}_shared)
    set_target_properties(${shared} PROPERTIES LINKER_LANGUAGE CXX)
    # What compiling against the library needs, as its users see it.
    foreach(property INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                     COMPILE_FEATURES LINK_DIRECTORIES)
      get_target_property(value ${lib} INTERFACE_${property})
      if(value)
        set_property(TARGET ${shared} PROPERTY INTERFACE_${property} "${value}")
      endif()
    endforeach()
    # Its link options but the whole-archive one, which names the archive.
    get_target_property(options ${lib} INTERFACE_LINK_OPTIONS)
    if(options)
      list(FILTER options EXCLUDE REGEX "whole-archive")
      set_property(TARGET ${shared} PROPERTY INTERFACE_LINK_OPTIONS "${options}")
    endif()
    get_target_property(direct ${lib} LINK_LIBRARIES)
    if(direct)
      _tarnel_shared_items("${all}" direct ${direct})
      set_property(TARGET ${shared} PROPERTY LINK_LIBRARIES "${direct}")
    endif()
    # A static library's private links reach its users ($<LINK_ONLY:...>); the
    # shared one carries them itself.
    get_target_property(interface ${lib} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(FILTER interface EXCLUDE REGEX "^\\$<LINK_ONLY:")
      _tarnel_shared_items("${all}" interface ${interface})
      set_property(TARGET ${shared} PROPERTY INTERFACE_LINK_LIBRARIES "${interface}")
    endif()
  endforeach()
  # The test main and the test helpers serve programs of both kinds: each names
  # the copy its program links.
  get_property(helpers GLOBAL PROPERTY TARNEL_TEST_HELPERS)
  foreach(both IN ITEMS tarnel_test_main ${helpers})
    get_target_property(items ${both} INTERFACE_LINK_LIBRARIES)
    set(chosen "")
    foreach(item IN LISTS items)
      if(item IN_LIST all)
        set(item "$<IF:$<BOOL:$<TARGET_PROPERTY:TARNEL_SHARED_ENGINE>>,${item}_shared,${item}>")
      endif()
      list(APPEND chosen "${item}")
    endforeach()
    set_property(TARGET ${both} PROPERTY INTERFACE_LINK_LIBRARIES "${chosen}")
  endforeach()
  get_property(entries GLOBAL PROPERTY TARNEL_TEST_PROGRAMS)
  set(programs "")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 program)
    list(APPEND programs ${program})
  endforeach()
  foreach(program IN LISTS programs)
    # A program that links an object library may carry copies of engine sources
    # (the lobby library's): beside a shared library holding the same objects,
    # their globals would be constructed and destroyed twice. It links statically.
    # The test helpers' object libraries hold test files alone (tarnel_add_test_helper).
    get_target_property(items ${program} LINK_LIBRARIES)
    set(objects OFF)
    foreach(item IN LISTS items)
      if(TARGET "${item}")
        get_target_property(type ${item} TYPE)
        get_target_property(helper ${item} TARNEL_TEST_HELPER)
        if(type STREQUAL "OBJECT_LIBRARY" AND NOT helper)
          set(objects ON)
        endif()
      endif()
    endforeach()
    get_target_property(static ${program} TARNEL_STATIC_ENGINE)
    if(objects OR static)
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${program} ${property})
      if(items)
        _tarnel_shared_items("${all}" items ${items})
        set_property(TARGET ${program} PROPERTY ${property} "${items}")
      endif()
    endforeach()
    set_property(TARGET ${program} PROPERTY TARNEL_SHARED_ENGINE ON)
    # Every library the program names stays loaded, whether or not the program
    # itself calls it: its objects may only register something.
    target_link_options(${program} PRIVATE "LINKER:--no-as-needed")
  endforeach()
endfunction()

# The absolute, normalised forms of paths given relative to the current source directory.
function(tarnel_absolute_paths out)
  set(paths "")
  foreach(path ${ARGN})
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND paths ${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Checks a program's THREADED_SOURCES against its sources and, in a
# ThreadSanitizer build, compiles it from them alone (tarnel_add_test).
function(tarnel_keep_threaded_sources name)
  get_target_property(all ${name} SOURCES)
  get_target_property(threaded ${name} TARNEL_THREADED_SOURCES)
  tarnel_absolute_paths(all ${all})
  tarnel_absolute_paths(threaded ${threaded})
  foreach(path ${threaded})
    if(NOT path IN_LIST all)
      message(FATAL_ERROR "${name}: THREADED_SOURCES names ${path}, which is not among the program's "
                          "sources: add it to SOURCES or drop it from THREADED_SOURCES")
    endif()
  endforeach()
  if(TARNEL_TSAN)
    # In the order of SOURCES, as the whole program's units have them: a test file
    # may lean on an include of the file before it.
    set(kept "")
    foreach(path ${all})
      if(path IN_LIST threaded)
        list(APPEND kept ${path})
      endif()
    endforeach()
    set_property(TARGET ${name} PROPERTY SOURCES ${kept})
  endif()
endfunction()

# Where a program's golden-value cases run with g++ (GOLDEN above).
function(tarnel_add_golden_cases name filter labels timeout)
  if(NOT "slow" IN_LIST labels)
    if(NOT "optimised" IN_LIST labels)
      message(FATAL_ERROR "${name} has golden-value cases: label it `optimised`, so that g++'s optimised "
                          "build computes them too (scripts/optimised.sh)")
    endif()
    return()
  endif()
  if(TARNEL_GOLDEN_RUN)
    add_test(NAME ${name}.golden COMMAND ${name} --gtest_brief=1 --gtest_filter=${filter})
    set_tests_properties(${name}.golden PROPERTIES LABELS "golden;slow" TIMEOUT ${timeout})
    add_dependencies(tarnel_golden_slow_programs ${name})
  endif()
endfunction()

# The ctest entry of a program's threaded cases in a ThreadSanitizer build.
function(tarnel_add_threaded_cases name filter repeat)
  if(NOT TARNEL_TSAN)
    return()
  endif()
  if(filter STREQUAL "")
    set(filter "*")
  endif()
  if(repeat STREQUAL "")
    set(repeat ${TARNEL_TSAN_REPEAT})
  endif()
  add_test(NAME ${name}.tsan COMMAND ${name} --gtest_brief=1 --gtest_filter=${filter} --gtest_repeat=${repeat})
  # This GoogleTest has no flag that fails a run without cases; its summary line
  # still counts them.
  set_tests_properties(${name}.tsan PROPERTIES LABELS tsan TIMEOUT ${TARNEL_SLOW_TEST_TIMEOUT}
                                               FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from")
  add_dependencies(tarnel_tsan_programs ${name})
endfunction()

# tarnel_add_ctest(name COMMAND ... [LABELS ...]): a plain ctest test with the
# same timeout and labels as the GoogleTest programs.
function(tarnel_add_ctest name)
  cmake_parse_arguments(ARG "" "" "COMMAND;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${TARNEL_TEST_TIMEOUT})
endfunction()

# The test files of one program are compiled together, all of them in one unit
# (a unity build): GoogleTest and the engine headers are then parsed once per
# program instead of once per file, which measured a quarter less compile time
# than a shared precompiled header saves. One unit per program rather than one
# per eight files took about a fifth less processor time for the programs of more
# than eight files in the clang sanitizer build, two fifths less in the optimised
# build's check of the programs it does not run; on CI's two processors the
# programs still compile side by side. Helpers in a test file's anonymous
# namespace therefore need names of their own within the program: a clash is a
# redefinition error whose note names the other file, and a helper that shares
# its name with another file's but takes other arguments joins an overload set
# that a later file's call may pick from.
# Test and fuzz programs are never shipped. Linked as position-dependent
# programs they carry no table of load-time relocations (about 400,000 entries
# in an instrumented test, a sixth to a quarter of its size): disk space of a
# whole build and link and start-up time. ThreadSanitizer keeps them
# position-independent, as its runtime expects.
function(tarnel_test_link_without_pie name)
  if(NOT TARNEL_TSAN)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
endfunction()

# The headers nearly every test unit parses (GoogleTest, GoogleMock and the
# standard library's common headers) took about a third of an instrumented test
# unit's compile, unity build and all. They are parsed once, into a precompiled
# header that every test program loads: a quarter less processor time for the
# clang sanitizer build's test units, a fifth for the ThreadSanitizer build's.
# The header holds system headers alone, so it changes only with the compiler,
# the packages or the options. ccache must be told that a unit compiled with it
# is still keyed by its sources (pch_defines) and that it carries no build time
# (time_macros, with clang's timestamp left out of the file). The header records
# its own path in the build directory, so a unit's cached object serves that
# build directory's later builds, not another clone's.
option(TARNEL_TEST_PCH "Share a precompiled header of the common test includes (clang)" ON)
set(TARNEL_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <array> <atomic> <bit> <bitset> <chrono> <climits> <cmath> <condition_variable> <cstddef>
  <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <future> <limits> <list>
  <map> <memory> <mutex> <numeric> <optional> <random> <regex> <set> <span> <sstream> <string> <string_view>
  <thread> <tuple> <type_traits> <unordered_map> <unordered_set> <utility> <variant> <vector>)
function(tarnel_add_test_pch)
  if(NOT TARNEL_TEST_PCH)
    return()
  endif()
  # Optimised, GCC inlines the standard library into the test code across the
  # header and reports copies of 2^63 bytes that cannot happen; its optimised
  # test units parse the headers themselves. Its unoptimised ones (the programs
  # an optimised build compiles for their warnings alone, tarnel_test_optimisation)
  # load a header compiled as they are.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  # Compiled with the test programs' options, so that their units may load it,
  # but without their paths into the source tree: the header would record them
  # and differ between clones.
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/TestPch.cpp CONTENT "")
  add_library(tarnel_test_pch OBJECT ${CMAKE_CURRENT_BINARY_DIR}/TestPch.cpp)
  target_link_libraries(tarnel_test_pch PRIVATE GTest::gtest GTest::gmock)
  tarnel_test_compile_speedup(tarnel_test_pch)
  # Compiled for a program, as the units that load it are: a library's
  # position-independent code would not match theirs.
  set_target_properties(tarnel_test_pch PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(tarnel_test_pch PRIVATE -fPIE)
  target_precompile_headers(tarnel_test_pch PRIVATE ${TARNEL_TEST_PCH_HEADERS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(tarnel_test_pch PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  if(NOT tarnel_test_pch_for_all)
    target_compile_options(tarnel_test_pch PRIVATE -O0)
  endif()
  tarnel_pch_options(tarnel_test_pch)
endfunction()
# What a precompiled header and every unit that loads it share (the test programs'
# and the engine's, cmake/TarnelUnity.cmake).
function(tarnel_pch_options name)
  # Some packages' flags ask for the thread option (a language option the
  # header must match), so every unit that loads one has it; the programs link the
  # thread library anyway.
  target_compile_options(${name} PRIVATE -pthread)
  set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
    "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CMAKE_CXX_COMPILER_LAUNCHER}")
endfunction()
# Whether every test program may load the header, or only the unoptimised ones
# (GCC's optimised builds, above).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR TARNEL_SANITIZE OR TARNEL_TSAN)
  set(tarnel_test_pch_for_all ON)
else()
  set(tarnel_test_pch_for_all OFF)
endif()
function(tarnel_use_test_pch name)
  if(NOT TARGET tarnel_test_pch)
    return()
  endif()
  target_precompile_headers(${name} REUSE_FROM tarnel_test_pch)
  tarnel_pch_options(${name})
endfunction()

# An optimised build without sanitizers runs only the programs labelled
# `optimised` and the golden-value cases of the slow ones; it compiles the others
# for their warnings alone (scripts/optimised.sh), so they compile unoptimised,
# as the sanitizer builds' test code does, and load the header: less than half the
# processor time they took at -O3 without it. The engine libraries they call keep
# their optimisation, and GCC's warnings of the language itself need none.
# TARNEL_TEST_SYNTAX_ONLY goes further for a build that only checks them (the
# optimised run's): their files are parsed and their templates instantiated, which
# is where a compiler's language warnings come from, but no object is written, in
# less than half the time; such a build cannot link those programs.
option(TARNEL_TEST_SYNTAX_ONLY "Check the test programs an optimised build does not run for errors and warnings only (no objects)" OFF)
function(tarnel_test_optimisation name labels golden)
  if(tarnel_test_pch_for_all)
    tarnel_use_test_pch(${name})
  elseif(NOT "optimised" IN_LIST labels AND golden STREQUAL "")
    target_compile_options(${name} PRIVATE -O0)
    if(TARNEL_TEST_SYNTAX_ONLY)
      target_compile_options(${name} PRIVATE -fsyntax-only)
    endif()
    tarnel_use_test_pch(${name})
  endif()
endfunction()

set(TARNEL_TEST_UNITY_BATCH_SIZE 0 CACHE STRING "Files of a test program compiled together (0: all of them)")
function(tarnel_test_compile_speedup name)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARNEL_TEST_UNITY_BATCH_SIZE})
  # A test file included into a unit counts as a header to GCC, which then
  # warns about every test derived from a fixture in the file's anonymous namespace.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # Instrumented test code compiles in about 40 % less time unoptimised; the
  # engine libraries it calls keep their optimisation.
  if(TARNEL_SANITIZE OR TARNEL_TSAN)
    target_compile_options(${name} PRIVATE -O0)
  else()
    # Optimised, GCC inlines std::string's insert at the front (a literal plus a
    # temporary string, common in test inputs) and reports copies of 2^63 bytes
    # that cannot happen. Overlapping copies that do happen fail the
    # AddressSanitizer run; the engine libraries keep the check.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
    # The test code of a release build at -O2, the engine libraries it calls at
    # -O3: GCC's warnings that need optimisation (array bounds, string operation
    # overflows, maybe-uninitialised values) are all on at -O2, and -O3 compiled
    # the optimised test programs in a tenth more processor time for nothing the
    # tests measure.
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O2>)
  endif()
endfunction()

# The benchmark programs are one file each, so no unity build merges their parses:
# the standard headers, fmt and the benchmark library took about a fifth of each
# one's optimised compile. They load a precompiled header of them, compiled as
# they are (optimised, for a program). GCC then reports, in standard-library code
# that it inlines into a benchmark, the copies out of bounds or of 2^63 bytes that
# cannot happen, which it keeps quiet for the same headers parsed as text (their
# diagnostic pragmas are not kept in a precompiled header): the benchmarks that
# load the header leave those three warnings out. Benchmark code only: the engine
# libraries they call are compiled without the header and keep every warning, and
# the test programs compiled from the same fixtures check theirs.
option(TARNEL_BENCH_PCH "Share a precompiled header of the common benchmark includes" ON)
set(TARNEL_BENCH_PCH_HEADERS
  <benchmark/benchmark.h>
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <numeric> <optional> <random> <set>
  <sstream> <string> <string_view> <thread> <type_traits> <unordered_map> <unordered_set> <utility> <vector>
  <fmt/format.h>)
function(tarnel_use_bench_pch name)
  if(NOT TARNEL_BENCH_PCH)
    return()
  endif()
  if(NOT TARGET tarnel_bench_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tarnel_bench_pch.cpp CONTENT "")
    add_library(tarnel_bench_pch OBJECT ${CMAKE_BINARY_DIR}/tarnel_bench_pch.cpp)
    target_link_libraries(tarnel_bench_pch PRIVATE benchmark::benchmark fmt::fmt)
    # for a program, as the benchmarks are
    set_target_properties(tarnel_bench_pch PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(tarnel_bench_pch PRIVATE -fPIE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
    target_precompile_headers(tarnel_bench_pch PRIVATE ${TARNEL_BENCH_PCH_HEADERS})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(tarnel_bench_pch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
    tarnel_pch_options(tarnel_bench_pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM tarnel_bench_pch)
  target_compile_options(${name} PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  tarnel_pch_options(${name})
endfunction()

# tarnel_add_benchmark(name SOURCES a.cpp [LIBS dep...])
# With the tests, each program is also a ctest test labelled `benchmark` that runs
# every benchmark once for a moment: one that crashes fails, its figures mean nothing.
function(tarnel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
  # benchmarks build their inputs with the tests' fixtures and writers
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test ${PROJECT_SOURCE_DIR}/bench)
  # the same false overlap reports as in the optimised test programs
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  # OpenMP's option changes the language the header would be compiled for
  if(NOT "OpenMP::OpenMP_CXX" IN_LIST ARG_LIBS)
    tarnel_use_bench_pch(${name})
  endif()
  add_dependencies(tarnel_benchmarks ${name})
  if(TARNEL_BUILD_TESTS)
    # bench/BenchSmoke.h: one short pass over small inputs
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.001)
    set_tests_properties(${name} PROPERTIES LABELS benchmark TIMEOUT ${TARNEL_TEST_TIMEOUT}
                                            ENVIRONMENT TARNEL_BENCH_SMOKE=1)
  endif()
endfunction()

# tarnel_use_base_content(target): lets a test, fuzz or benchmark program map the
# engine's base content as the archive "Tarnel content v1" (test/TestBaseContent.h):
# the archive the build packs from cont/base/tarnelcontent (cont/base/CMakeLists.txt).
function(tarnel_use_base_content target)
  add_dependencies(${target} tarnel_base_content)
  target_compile_definitions(${target} PRIVATE
    TARNEL_BASE_CONTENT_ARCHIVE="${TARNEL_BASE_DATA_DIR}/base/tarnelcontent.qdz")
endfunction()

# Fuzz programs, built by scripts/fuzz-smoke.sh with clang. Adding one is local to
# its directory: tarnel_add_fuzzer in the directory's CMake file, and the seeds it
# starts from written by that directory's seeds.sh. The script runs every program
# listed in the build's fuzz-programs.txt.
option(TARNEL_FUZZ "Build the libFuzzer programs (clang only)" OFF)
if(TARNEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARNEL_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_custom_target(tarnel_fuzz_programs)
endif()

# tarnel_fuzz_coverage(lib...): the libraries whose code the fuzz programs steer by
# carry the coverage hooks; a no-op outside fuzz builds.
function(tarnel_fuzz_coverage)
  if(TARNEL_FUZZ)
    foreach(lib ${ARGN})
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
  endif()
endfunction()

# tarnel_add_fuzzer(name SOURCES a.cpp [LIBS dep...] [DEFINITIONS X=1...] [KIND kind])
# One libFuzzer program. Its seeds come from <this directory>/seeds.sh, which is
# called as `seeds.sh SEED_ROOT BINARY_DIR REPO_ROOT` and writes SEED_ROOT/<name>/.
# Outside fuzz builds it makes nothing, so that a fuzz folder added without the
# TARNEL_FUZZ guard still configures (the g++ builds have no fuzzer).
# Programs that run one driver on several kinds of input (image formats, archive
# kinds) link the driver compiled once (tarnel_add_fuzz_helper) and give their
# KIND, which the driver reads as `extern const char* const fuzzInputKind`: the
# program's own source is then that one line, compiled without a header to load.
function(tarnel_add_fuzzer name)
  if(NOT TARNEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "KIND" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  if(DEFINED ARG_KIND)
    set(kind_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_kind.cpp)
    file(CONFIGURE OUTPUT ${kind_source} CONTENT
         "extern const char* const fuzzInputKind;\nconst char* const fuzzInputKind = \"${ARG_KIND}\";\n")
    set_source_files_properties(${kind_source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    list(APPEND ARG_SOURCES ${kind_source})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  tarnel_test_link_without_pie(${name})
  add_dependencies(tarnel_fuzz_programs ${name})
  set_property(GLOBAL APPEND PROPERTY TARNEL_FUZZ_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY TARNEL_FUZZ_MANIFEST
               "${name}\t$<TARGET_FILE:${name}>\t${CMAKE_CURRENT_SOURCE_DIR}\t${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# tarnel_add_fuzz_helper(name SOURCES a.cpp [LIBS dep...]): files that several fuzz
# programs share (a small world, a driver built once per input kind), compiled once
# with the programs' own options and linked by each program that lists it among its
# LIBS: the small unit world, 6 to 9 s of an instrumented compile on a busy
# machine, went into eighteen programs. Its LIBS and the tests' include folder pass
# on to those programs, but not its objects: a program lists every helper it uses.
function(tarnel_add_fuzz_helper name)
  if(NOT TARNEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/test)
  # the programs' objects: position-independent for an executable, and with the
  # fuzzer's option, which the programs' precompiled header must match
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TARNEL_FUZZ_HELPERS ${name})
endfunction()

# tarnel_add_fuzz_seed_tool(name SOURCES a.cpp [LIBS dep...]): a program a seeds.sh
# runs to write inputs in a layout only the engine produces; built with the fuzzers.
function(tarnel_add_fuzz_seed_tool name)
  if(NOT TARNEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  # the libraries it links carry coverage hooks, whose symbols the fuzzer runtime defines
  target_link_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  add_dependencies(tarnel_fuzz_programs ${name})
endfunction()

# Writes the list of fuzz programs that scripts/fuzz-smoke.sh runs; called once,
# after every directory has been added.
function(tarnel_write_fuzz_manifest)
  if(TARNEL_FUZZ)
    get_property(lines GLOBAL PROPERTY TARNEL_FUZZ_MANIFEST)
    list(JOIN lines "\n" content)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-programs.txt CONTENT "${content}\n")
  endif()
endfunction()
