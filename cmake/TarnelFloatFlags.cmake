# The configuration refuses flags that let the compiler contract a product and a
# sum into one fused operation or reorder floating-point arithmetic (fast math):
# a build with them computes other bits than every other client's and desyncs.
# The engine's own -ffp-contract=off comes later on the command line and would
# win over some of them, not over all; a builder who asks for them expects them
# to act, so the configuration stops and names the flag instead. The heading
# table's start-up check refuses such a binary as well, but only when it runs.

# Contraction, and fast math or one of its parts.
set(TARNEL_UNSAFE_FLOAT_FLAG
    "^(-ffp-contract=(fast|on|fast-honor-pragmas)|-ffast-math|-Ofast|-funsafe-math-optimizations|-fassociative-math|-freciprocal-math|-ffinite-math-only|-fno-signed-zeros|-fcx-limited-range|-ffp-model=(fast|aggressive)|/fp:fast)$")

# Stops the configuration when the flags (a command-line string or a list) hold one.
function(tarnel_refuse_unsafe_float_flags where flags)
  string(REPLACE ";" " " flags "${flags}")
  separate_arguments(words UNIX_COMMAND "${flags}")
  foreach(word IN LISTS words)
    # a flag wrapped in a generator expression counts as well: $<$<CONFIG:Release>:-ffast-math>
    string(REGEX REPLACE "^.*:" "" bare "${word}")
    string(REGEX REPLACE ">+$" "" bare "${bare}")
    foreach(flag IN ITEMS "${word}" "${bare}")
      if(flag MATCHES "${TARNEL_UNSAFE_FLOAT_FLAG}")
        message(FATAL_ERROR "${where} holds ${flag}: the simulation must round every floating-point "
                            "product and sum on its own, the same on every client (no contraction, no fast math). "
                            "Remove ${flag}.")
      endif()
    endforeach()
  endforeach()
endfunction()

# The flag variables every target's compile line starts with, for each build type.
function(tarnel_refuse_unsafe_float_flags_in_variables)
  foreach(lang C CXX)
    foreach(suffix "" _DEBUG _RELEASE _RELWITHDEBINFO _MINSIZEREL)
      tarnel_refuse_unsafe_float_flags("CMAKE_${lang}_FLAGS${suffix}" "${CMAKE_${lang}_FLAGS${suffix}}")
    endforeach()
  endforeach()
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
    tarnel_refuse_unsafe_float_flags("CMAKE_CXX_FLAGS_${type}" "${CMAKE_CXX_FLAGS_${type}}")
  endif()
endfunction()

# The compile options of every target under `dir`, directory options included (a
# target copies them when it is made); called once, after every directory has been added.
function(tarnel_refuse_unsafe_float_flags_in_targets dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    foreach(property COMPILE_OPTIONS COMPILE_FLAGS INTERFACE_COMPILE_OPTIONS)
      get_target_property(options ${target} ${property})
      if(options)
        tarnel_refuse_unsafe_float_flags("${property} of ${target}" "${options}")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tarnel_refuse_unsafe_float_flags_in_targets("${subdir}")
  endforeach()
endfunction()
