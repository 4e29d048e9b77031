# The simulation's test programs load no window, GL, EGL or sound library: the
# simulation never calls them, so a program that carries them links a library it
# should not. Each program's dynamic libraries are listed with ldd. The control
# program (one that draws) must show the window library, so the pattern is known
# to match what ldd prints.
#   cmake -DPROGRAMS=a,b,c -DCONTROL=program -P NoWindowLibrariesTest.cmake
set(forbidden "lib(SDL[^ ]*|GL|GLX|GLdispatch|OpenGL|EGL|openal|vorbis[^ ]*|ogg|asound|pulse[^ ]*)\\.so")

function(libraries_of program out)
  execute_process(COMMAND ldd "${program}" RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT text MATCHES "libc\\.so")
    message(FATAL_ERROR "ldd could not list the libraries of ${program}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

libraries_of("${CONTROL}" control)
if(NOT control MATCHES "${forbidden}")
  message(FATAL_ERROR "the pattern finds no window library in ${CONTROL}, which draws:\n${control}")
endif()

string(REPLACE "," ";" programs "${PROGRAMS}")
set(failures "")
foreach(program IN LISTS programs)
  libraries_of("${program}" text)
  string(REGEX MATCHALL "[^\n]*${forbidden}[^\n]*" found "${text}")
  if(found)
    list(JOIN found "\n  " lines)
    string(APPEND failures "${program}:\n  ${lines}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "simulation test programs load window, GL or sound libraries:\n${failures}")
endif()
