# Helpers that keep per-directory CMake files short and alike.

# tarnel_add_library(name [REGISTRATIONS] SOURCES a.cpp b.cpp [LIBS dep...])
# One static library per source directory; headers are included relative to rts/.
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
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/rts)
  target_link_libraries(${name} PUBLIC Threads::Threads fmt::fmt ${ARG_LIBS})
  if(ARG_REGISTRATIONS)
    # A link option rather than $<LINK_LIBRARY:WHOLE_ARCHIVE,...>: the System
    # libraries call each other in cycles, which CMake links by naming the
    # archives of a cycle twice, and an archive linked whole twice defines
    # everything twice. Link options are written once, before the objects and
    # archives; the plain mention of the archive later on then adds nothing.
    target_link_options(${name} INTERFACE "LINKER:--whole-archive,$<TARGET_FILE:${name}>,--no-whole-archive")
  endif()
endfunction()

# tarnel_add_test(name SOURCES a.cpp [LIBS dep...] [LABELS slow])
# One GoogleTest executable per test directory, linked with the shared test
# main and the test helpers (test/TestSupport.h); LIBS names the libraries the
# tests call. Every test case gets a timeout.
set(TARNEL_TEST_TIMEOUT 120 CACHE STRING "Seconds a single test case may run")
set(TARNEL_SLOW_TEST_TIMEOUT 1800 CACHE STRING "Seconds a single test case labelled slow may run")
function(tarnel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tarnel_test_main tarnel_test_support GTest::gtest GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  target_compile_definitions(${name} PRIVATE TARNEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/test/data")
  tarnel_test_compile_speedup(${name})
  set(labels unit)
  set(timeout ${TARNEL_TEST_TIMEOUT})
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  if("slow" IN_LIST labels)
    set(timeout ${TARNEL_SLOW_TEST_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
endfunction()

# tarnel_add_ctest(name COMMAND ... [LABELS ...]): a plain ctest test with the
# same timeout and labels as the GoogleTest cases.
function(tarnel_add_ctest name)
  cmake_parse_arguments(ARG "" "" "COMMAND;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${TARNEL_TEST_TIMEOUT})
endfunction()

# The test files of one program are compiled together, a few to a unit (a
# unity build): GoogleTest and the engine headers are then parsed once per unit
# instead of once per file, which measured a quarter less compile time than a
# shared precompiled header saves. Helpers in a test file's anonymous namespace
# therefore need names of their own within the program.
function(tarnel_test_compile_speedup name)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A test file included into a unit counts as a header to GCC, which then
  # warns about every test derived from a fixture in the file's anonymous namespace.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# tarnel_add_benchmark(name SOURCES a.cpp [LIBS dep...])
function(tarnel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
endfunction()

# tarnel_use_base_content(target): lets a test, fuzz or benchmark program map the
# engine's base content as the archive "Tarnel content v1" (test/TestBaseContent.h):
# the archive the build packs from cont/base/tarnelcontent (cont/base/CMakeLists.txt).
function(tarnel_use_base_content target)
  add_dependencies(${target} tarnel_base_content)
  target_compile_definitions(${target} PRIVATE
    TARNEL_BASE_CONTENT_ARCHIVE="${TARNEL_BASE_DATA_DIR}/base/tarnelcontent.qdz")
endfunction()
