# drive_program(target): links drive.cpp into the program target and routes the program's calls
# of the clock and the drawing functions through it. The desktop test build and the browser
# build of the agreement test both use this.
set(DRIVE_SOURCE "${CMAKE_CURRENT_LIST_DIR}/drive.cpp")

function(drive_program target)
  target_sources(${target} PRIVATE "${DRIVE_SOURCE}")
  foreach(function SDL_GetTicks SDL_Delay SDL_SetRenderDrawColor SDL_RenderClear
                   SDL_RenderCopyEx SDL_RenderFillRect SDL_RenderPresent)
    target_link_options(${target} PRIVATE "LINKER:--wrap=${function}")
  endforeach()
endfunction()
