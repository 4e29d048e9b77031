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
# SKIP_UNITY_BUILD_INCLUSION beside its library.
option(TARNEL_UNITY "Compile the engine libraries' files a few to a unit" ON)
set(TARNEL_UNITY_BATCH_SIZE 8 CACHE STRING "Files of an engine library compiled together")

set(TARNEL_UNITY_EXCLUDED
  # the bundled interpreter and socket library: their files share macro and
  # helper names, and they parse few headers, so merging them gains little
  rts/lib/lua/
  rts/lib/luasocket/
  # declares the program's flags, which a unit holding their definitions would
  # declare again after them
  rts/Game/TarnelAppStartup.cpp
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
