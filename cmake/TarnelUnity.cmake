# Engine libraries compile their files a few to a unit (a unity build): each
# engine header, the standard library and fmt are then parsed once per unit
# instead of once per file, which is most of a file's compile time. The program
# is the same: only translation units are merged, and every float operation
# keeps its flags (-ffp-contract=off holds within a unit as across units).
#
# Names with internal linkage (anonymous namespaces, `static`) must therefore be
# distinct within a library: a clash is a redefinition error that names both
# files. Files of the folders in TARNEL_UNITY_EXCLUDED stay units of their own
# until their names have been made distinct; a single file can opt out with
# SKIP_UNITY_BUILD_INCLUSION beside its library. A file-local helper that shares
# its name with another file's but takes other arguments is no error: it joins an
# overload set, and a call may then pick the other file's helper. Where a call
# could take either (a const and a non-const reference, a string and a view), the
# helper gets a name of its own, whatever the batch size.
#
# A macro that a file defines and leaves defined, and a using-directive at
# namespace scope, reach the later files of its unit without an error: a macro
# changes every later use of its name (a header's switch among them), a directive
# adds its namespace's functions to the later files' unqualified calls. A file
# that leaves one that another file of its library could meet stays a unit of its
# own (listed below); the others leave names that no other file or header uses,
# macros that the files using them define alike, or directives whose functions
# the other files call only from inside that namespace or under the same directive.
#
# Sixteen files to a unit: g++'s optimised units load no precompiled header
# (below), so each parses the standard library, fmt and the engine's headers
# itself, and sixteen instead of eight compiled its optimised engine in a sixth
# less processor time (thirty-two saved nothing more). clang's units load the
# header but still parse the engine's headers each: sixteen took about a tenth
# less processor time for the libraries of more than eight files, which on CI's
# two processors matters more than spreading over many.
option(TARNEL_UNITY "Compile the engine libraries' files a few to a unit" ON)
set(TARNEL_UNITY_BATCH_SIZE 16 CACHE STRING "Files of an engine library compiled together")

set(TARNEL_UNITY_EXCLUDED
  # the bundled interpreter and socket library: their files share macro and
  # helper names, and they parse few headers, so merging them gains little
  rts/lib/lua/
  rts/lib/luasocket/
  # declares the program's flags, which a unit holding their definitions would
  # declare again after them
  rts/Game/TarnelAppStartup.cpp
  # asks the hash library's header for file-local copies of its functions and
  # leaves the request set: every later file of its unit that includes the header
  # would call those copies instead of the shared library's
  rts/System/Sync/SyncChecker.cpp
)

# Called once, after every directory has been added.
function(tarnel_unity_engine_libraries)
  if(NOT TARNEL_UNITY)
    return()
  endif()
  get_property(all GLOBAL PROPERTY TARNEL_LIBRARIES)
  foreach(lib IN LISTS all)
    set_target_properties(${lib} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARNEL_UNITY_BATCH_SIZE})
    get_target_property(dir ${lib} SOURCE_DIR)
    get_target_property(sources ${lib} SOURCES)
    set(skipped "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      foreach(prefix IN LISTS TARNEL_UNITY_EXCLUDED)
        string(FIND "${relative}" "${prefix}" at)
        if(at EQUAL 0)
          list(APPEND skipped ${path})
          break()
        endif()
      endforeach()
    endforeach()
    if(skipped)
      set_source_files_properties(${skipped} TARGET_DIRECTORY ${lib} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The standard headers and fmt that nearly every engine unit parses, unity build
# and all, took about a tenth of an instrumented engine unit's compile and a
# quarter of a fuzz program's. They are parsed once, into a precompiled header
# that every engine library loads (clang, and g++ under ThreadSanitizer). The
# header holds outside headers alone, none of the engine's: a library of a lower
# layer sees nothing of a higher one through it. Libraries whose code carries the fuzzer's coverage hooks
# load a second header compiled with them (clang refuses a header compiled
# without), the fuzz programs a third; a file given the hooks on its own parses
# its headers itself. As with the test programs' header (cmake/TarnelTargets.cmake),
# ccache keys a unit by its sources, the header carries no build time, and a
# cached unit serves later builds of the same build directory.
option(TARNEL_ENGINE_PCH "Share a precompiled header of the standard headers among the engine libraries (clang; g++ under ThreadSanitizer)" ON)
set(TARNEL_ENGINE_PCH_HEADERS
  <algorithm> <array> <atomic> <bit> <cctype> <cerrno> <chrono> <climits> <cmath> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <functional> <limits> <map> <memory> <mutex> <new> <optional> <set> <sstream>
  <string> <string_view> <type_traits> <unordered_map> <unordered_set> <utility> <vector> <fmt/format.h>)
set(TARNEL_ENGINE_PCH_EXCLUDED
  # the bundled interpreter and socket library parse few headers
  rts/lib/lua/
  rts/lib/luasocket/
)
set(TARNEL_ENGINE_PCH_COVERAGE -fsanitize=fuzzer-no-link)

# The header's own target, compiled with the engine libraries' options.
function(tarnel_add_engine_pch name)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${name}.cpp CONTENT "")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE fmt::fmt)
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_precompile_headers(${name} PRIVATE ${TARNEL_ENGINE_PCH_HEADERS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  tarnel_pch_options(${name})
endfunction()

# Called once, after every directory has been added.
function(tarnel_engine_libraries_pch)
  if(NOT TARNEL_ENGINE_PCH)
    return()
  endif()
  # GCC reports the warnings of standard-library code inlined into engine code
  # (copies out of bounds or of 2^63 bytes that cannot happen) when that code
  # comes from a precompiled header: it keeps them quiet for the same headers
  # parsed as text (the header's own diagnostic pragmas, which turn those
  # warnings off around that code, are not kept in a precompiled header). Its
  # optimised engine units parse them. Under ThreadSanitizer (scripts/tsan.sh)
  # parsing the headers was about a quarter of an instrumented engine unit's
  # compile, a second or so of each of some 260 units on every cold run of CI: its
  # units load the header and leave out the warnings the header turns off where
  # it needs to. The optimised build and clang's check every engine unit for them.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT TARNEL_TSAN)
    return()
  endif()
  set(quieted "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(quieted -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  tarnel_add_engine_pch(tarnel_engine_pch)
  if(TARNEL_FUZZ)
    tarnel_add_engine_pch(tarnel_engine_pch_coverage)
    target_compile_options(tarnel_engine_pch_coverage PRIVATE ${TARNEL_ENGINE_PCH_COVERAGE})
    # The fuzz programs' own files and the helpers they share: compiled for a
    # program and with the fuzzer's option, as those files are.
    tarnel_add_engine_pch(tarnel_fuzz_pch)
    set_target_properties(tarnel_fuzz_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(tarnel_fuzz_pch PRIVATE -fPIE -fsanitize=fuzzer)
    get_property(programs GLOBAL PROPERTY TARNEL_FUZZ_PROGRAMS)
    get_property(helpers GLOBAL PROPERTY TARNEL_FUZZ_HELPERS)
    foreach(program IN LISTS programs helpers)
      target_precompile_headers(${program} REUSE_FROM tarnel_fuzz_pch)
      tarnel_pch_options(${program})
    endforeach()
  endif()
  get_property(all GLOBAL PROPERTY TARNEL_LIBRARIES)
  foreach(lib IN LISTS all)
    get_target_property(dir ${lib} SOURCE_DIR)
    cmake_path(RELATIVE_PATH dir BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    set(excluded OFF)
    foreach(prefix IN LISTS TARNEL_ENGINE_PCH_EXCLUDED)
      string(FIND "${relative}/" "${prefix}" at)
      if(at EQUAL 0)
        set(excluded ON)
      endif()
    endforeach()
    if(excluded)
      continue()
    endif()
    get_target_property(options ${lib} COMPILE_OPTIONS)
    if(TARNEL_FUZZ AND options AND "${TARNEL_ENGINE_PCH_COVERAGE}" IN_LIST options)
      target_precompile_headers(${lib} REUSE_FROM tarnel_engine_pch_coverage)
    else()
      target_precompile_headers(${lib} REUSE_FROM tarnel_engine_pch)
      target_compile_options(${lib} PRIVATE ${quieted})
      # files given the coverage hooks on their own
      get_target_property(sources ${lib} SOURCES)
      get_target_property(dir ${lib} SOURCE_DIR)
      foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE path)
        get_source_file_property(own ${path} TARGET_DIRECTORY ${lib} COMPILE_OPTIONS)
        if(own AND "${TARNEL_ENGINE_PCH_COVERAGE}" IN_LIST own)
          set_source_files_properties(${path} TARGET_DIRECTORY ${lib} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endforeach()
    endif()
    tarnel_pch_options(${lib})
  endforeach()
endfunction()
