# The check that the project's libraries link without cycles. Every library made
# by tarnel_add_library registers itself; tarnel_check_link_cycles, called once
# after every directory has been added, reads the libraries each one links
# (PUBLIC, PRIVATE and INTERFACE alike) and stops the configuration at the first
# cycle it finds, naming the libraries around it. A cycle means the layers are
# wrong: the lower library should call up through a hook, or the two are one.

function(tarnel_register_library name)
  set_property(GLOBAL APPEND PROPERTY TARNEL_LIBRARIES ${name})
endfunction()

# The project libraries `lib` links directly, in `out`.
function(_tarnel_linked_libraries lib all out)
  get_target_property(direct ${lib} LINK_LIBRARIES)
  get_target_property(interface ${lib} INTERFACE_LINK_LIBRARIES)
  set(found "")
  foreach(item IN LISTS direct interface)
    # a static library's PRIVATE links reach its users as $<LINK_ONLY:name>
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST all)
      if(NOT item IN_LIST found)
        list(APPEND found ${item})
      endif()
    elseif(item MATCHES "^tarnel_" AND NOT TARGET ${item})
      # would reach the linker as -ltarnel_..., failing long after configuration
      message(FATAL_ERROR "${lib} links ${item}, which is no library of the project")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Takes away, round by round, every library whose linked libraries are all gone;
# what stays lies on a cycle or leads into one. From any such library, following
# links that stay must come back to a library already visited: that loop is named.
function(tarnel_check_link_cycles)
  get_property(all GLOBAL PROPERTY TARNEL_LIBRARIES)
  foreach(lib IN LISTS all)
    _tarnel_linked_libraries(${lib} "${all}" deps)
    set(deps_${lib} ${deps})
  endforeach()
  set(left ${all})
  set(progress TRUE)
  while(progress)
    set(progress FALSE)
    set(still "")
    foreach(lib IN LISTS left)
      set(blocked FALSE)
      foreach(dep IN LISTS deps_${lib})
        if(dep IN_LIST left)
          set(blocked TRUE)
          break()
        endif()
      endforeach()
      if(blocked)
        list(APPEND still ${lib})
      else()
        set(progress TRUE)
      endif()
    endforeach()
    set(left ${still})
  endwhile()
  if(NOT left)
    return()
  endif()
  list(GET left 0 lib)
  set(path "")
  while(NOT lib IN_LIST path)
    list(APPEND path ${lib})
    foreach(dep IN LISTS deps_${lib})
      if(dep IN_LIST left)
        set(lib ${dep})
        break()
      endif()
    endforeach()
  endwhile()
  list(FIND path ${lib} start)
  list(SUBLIST path ${start} -1 cycle)
  list(APPEND cycle ${lib})
  list(JOIN cycle " -> " text)
  list(LENGTH left count)
  message(FATAL_ERROR "The project's libraries link in a cycle: ${text} (${count} libraries lie on or lead into "
                      "cycles). Call the higher library through a hook it installs, or join the two.")
endfunction()

# Writes every library `target` links, directly or through the libraries it
# links (the project's and packages alike), one a line, into `file`. A static
# library leaves no trace ldd could show, so a test reads this to see what a
# program carries. Called once after every directory has been added.
function(tarnel_write_link_closure target file)
  get_target_property(todo ${target} LINK_LIBRARIES)
  set(seen "")
  while(todo)
    list(POP_FRONT todo item)
    # a static library's PRIVATE links reach its users as $<LINK_ONLY:name>
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR item MATCHES "^\\$<")
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(direct ${item} LINK_LIBRARIES)
      get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
      foreach(dep IN LISTS direct interface)
        # a list whose last item reads "...-NOTFOUND" would count as false and end the walk
        if(dep)
          list(APPEND todo ${dep})
        endif()
      endforeach()
    endif()
  endwhile()
  list(SORT seen)
  list(JOIN seen "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
