# Flags every target keeps. Determinism depends on each product and sum being
# rounded on its own: no contraction into fused multiply-add, no fast-math.
include(${CMAKE_CURRENT_LIST_DIR}/TarnelFloatFlags.cmake)
tarnel_refuse_unsafe_float_flags_in_variables()
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse)
  add_compile_options(-Wall -Wextra)
  # Every library is position-independent (one of them is shared); without this g++
  # treats each function with external linkage as replaceable at load time and
  # inlines none of them, not even within their own unit.
  add_compile_options(-fno-semantic-interposition)
endif()

# A warning fails the build with either compiler, so none piles up unseen
# (test/Warnings plants some and checks that each one fails).
option(TARNEL_WERROR "Fail the build on any compiler warning" ON)
if(TARNEL_WERROR)
  add_compile_options(-Werror)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Links of the large sanitizer test programs are several times faster with lld.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TARNEL_HAVE_LLD)
if(TARNEL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(TARNEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(TARNEL_SANITIZE=1)
endif()

# ThreadSanitizer build of the thread-bearing code (scripts/tsan.sh); it cannot
# be combined with the AddressSanitizer build.
option(TARNEL_TSAN "Build with ThreadSanitizer instead of the other sanitizers" OFF)
if(TARNEL_TSAN)
  if(TARNEL_SANITIZE)
    message(FATAL_ERROR "TARNEL_TSAN and TARNEL_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(TARNEL_TSAN=1)
endif()

# Sanitizer reports only need line tables; full debug information makes the
# instrumented compiles a third slower and their objects twice as large.
if(TARNEL_SANITIZE OR TARNEL_TSAN)
  add_compile_options(-g1)
endif()
