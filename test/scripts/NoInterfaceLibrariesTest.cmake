# The headless program carries no user interface: no LuaUI, Lua menu, menus, key
# bindings, start-menu toolkit, interface documents or the Lua switches of the drawers. (The UI command listing and
# the debug input stay in every program: the rules' unsynced halves hold their
# functions, and a saved game's Lua state names them.) The link closures (files of tarnel_write_link_closure: every library a
# program links, one a line) are read, as ldd cannot see static libraries. The
# windowed program's closure is the control: it must hold every one of them, so
# the names are known to be the libraries' own. PLANT adds that library to the
# checked closure, for the case that shows a linked one is found.
#   cmake -DCLOSURE=x.txt -DCONTROL_CLOSURE=y.txt [-DPLANT=name] -P NoInterfaceLibrariesTest.cmake
cmake_policy(SET CMP0057 NEW)
set(interface_libraries luaui luamenu menu keybindings selectmenu agui uidocs uidoclua)
list(APPEND interface_libraries luadrawcontrol) # the drawers' per-object switches of the unsynced API
list(JOIN interface_libraries "|" names)
set(interface_link "^tarnel_(${names})$")

function(closure_of file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no link closure ${file}: configure the build again")
  endif()
  file(STRINGS "${file}" lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

closure_of("${CONTROL_CLOSURE}" control)
set(missing "")
foreach(name IN LISTS interface_libraries)
  if(NOT "tarnel_${name}" IN_LIST control)
    list(APPEND missing "tarnel_${name}")
  endif()
endforeach()
if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "the control ${CONTROL_CLOSURE}, which has the interface, lacks: ${missing}")
endif()

closure_of("${CLOSURE}" links)
if(PLANT)
  list(APPEND links "${PLANT}")
endif()
list(FILTER links INCLUDE REGEX "${interface_link}")
if(links)
  list(JOIN links "\n  " lines)
  message(FATAL_ERROR "${CLOSURE} links the interface:\n  ${lines}")
endif()
