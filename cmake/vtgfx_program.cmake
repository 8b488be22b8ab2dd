# vtgfx_add_program(NAME SOURCES...): a program on the run-time, from sources that define its
# main program, int32_t progrm(), in the three ways it runs:
#   NAME           on the real console (vtgfx::console)
#   NAME-headless  on the simulated machine, fed from a script (vtgfx::headless)
#   NAME-window    on the simulated machine in a desktop window (vtgfx::window; made only where
#                  the run-time was built with SDL2)
# They are ordinary executables: further settings go on each of them.
function(vtgfx_add_program name)
  if(NOT ARGN)
    message(FATAL_ERROR "vtgfx_add_program(${name}) needs the program's sources")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vtgfx::console)
  foreach(runner headless window)
    if(TARGET vtgfx::${runner})
      add_executable(${name}-${runner} ${ARGN})
      target_link_libraries(${name}-${runner} PRIVATE vtgfx::${runner})
    endif()
  endforeach()
endfunction()
