# The simulation's test programs load no window, GL, EGL, X11, sound or font library: the
# simulation never calls them, so a program that carries them links a library it
# should not. Each program's dynamic libraries are listed with ldd. The control
# program (one that draws) must show the window library, so the pattern is known
# to match what ldd prints.
# A static library leaves no trace in ldd's list, so with CLOSURES (files of
# tarnel_write_link_closure: every library a program links, one a line) the
# rendering library and the packages of window, GL, sound and input are looked
# for there as well, again against a control closure that must show them.
#   cmake -DPROGRAMS=a,b,c -DCONTROL=program [-DCLOSURES=x.txt,y.txt
#         -DCONTROL_CLOSURE=z.txt] -P NoWindowLibrariesTest.cmake
set(forbidden "lib(SDL[^ ]*|GL|GLX|GLdispatch|OpenGL|EGL|X11[^ ]*|xcb[^ ]*|wayland[^ ]*|openal|vorbis[^ ]*|ogg|asound|pulse[^ ]*|freetype|fontconfig)\\.so")
set(forbidden_link "^(tarnel_rendering|tarnel_gameview|tarnel_decaldata|tarnel_effects|.*(SDL|EGL|OpenGL|OPENGL|::GL|GLX|X11|[Oo]pen[Aa][Ll]|OPENAL|[Vv]orbis|VORBIS|[Oo]gg|OGG|asound|ALSA|pulse|PULSE|[Ff]reetype|FREETYPE|[Ff]ontconfig|FONTCONFIG).*)$")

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

function(closure_of file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no link closure ${file}: configure the build again")
  endif()
  file(STRINGS "${file}" lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

if(CLOSURES)
  closure_of("${CONTROL_CLOSURE}" control)
  list(FILTER control INCLUDE REGEX "${forbidden_link}")
  if(NOT control)
    message(FATAL_ERROR "the pattern finds no rendering library in ${CONTROL_CLOSURE}, which draws")
  endif()
  string(REPLACE "," ";" closures "${CLOSURES}")
  foreach(file IN LISTS closures)
    closure_of("${file}" links)
    list(FILTER links INCLUDE REGEX "${forbidden_link}")
    if(links)
      list(JOIN links "\n  " lines)
      string(APPEND failures "${file} links:\n  ${lines}\n")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "programs that must not draw load window, GL or sound libraries:\n${failures}")
endif()
