# Helpers that keep per-directory CMake files short and alike.

set_property(GLOBAL PROPERTY TARNEL_LIBRARIES "")

# tarnel_add_library(name SOURCES a.cpp b.cpp [LIBS dep...])
# One static library per source directory; headers are included relative to rts/.
function(tarnel_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/rts)
  # Engine libraries (tarnel_*) reach every program through the whole-archive
  # group below, and CMake refuses one library linked both whole and plain; so
  # they are recorded in TARNEL_ENGINE_LIBS for now and only others are linked.
  set(engine "")
  set(external "")
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^tarnel_")
      list(APPEND engine ${lib})
    else()
      list(APPEND external ${lib})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC Threads::Threads fmt::fmt ${external})
  set_property(TARGET ${name} PROPERTY TARNEL_ENGINE_LIBS "${engine}")
  set_property(GLOBAL APPEND PROPERTY TARNEL_LIBRARIES ${name})
endfunction()

# All engine libraries, linked whole: libraries of different subsystems call
# each other, and registrations made during static initialisation (settings,
# log sections, registered classes) must reach every program even when nothing
# else refers to their object files.
function(tarnel_finish_link_group)
  get_property(libs GLOBAL PROPERTY TARNEL_LIBRARIES)
  add_library(tarnel_all INTERFACE)
  target_include_directories(tarnel_all INTERFACE ${PROJECT_SOURCE_DIR}/rts)
  if(libs)
    string(REPLACE ";" "," whole "${libs}")
    target_link_libraries(tarnel_all INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${whole}>")
  endif()
  target_link_libraries(tarnel_all INTERFACE Threads::Threads fmt::fmt ${CMAKE_DL_LIBS})
endfunction()

# tarnel_add_test(name SOURCES a.cpp [LIBS dep...] [LABELS slow])
# One GoogleTest executable per test directory, linked with the shared test main.
function(tarnel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tarnel_all tarnel_test_main GTest::gtest GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  target_compile_definitions(${name} PRIVATE TARNEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/test/data")
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()

# tarnel_add_benchmark(name SOURCES a.cpp [LIBS dep...])
function(tarnel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tarnel_all benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
endfunction()
