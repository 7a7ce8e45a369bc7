# Dear ImGui for the settings window: target `imgui`, where it is found. Debian's libimgui-dev
# gives the library and the headers; its SDL 2 and SDL_Renderer backends come as sources only.
# A cross build compiles all of it from Debian's source package (IMGUI_SOURCE).
set(IMGUI_SOURCE "" CACHE PATH "Dear ImGui's source tree, for a build without libimgui-dev")
set(imguibackends /usr/share/doc/libimgui-dev/examples/backends)
if(IMGUI_SOURCE)
  add_library(imgui STATIC "${IMGUI_SOURCE}/imgui.cpp" "${IMGUI_SOURCE}/imgui_draw.cpp"
    "${IMGUI_SOURCE}/imgui_tables.cpp" "${IMGUI_SOURCE}/imgui_widgets.cpp"
    "${IMGUI_SOURCE}/backends/imgui_impl_sdl.cpp"
    "${IMGUI_SOURCE}/backends/imgui_impl_sdlrenderer.cpp")
  target_include_directories(imgui SYSTEM PUBLIC "${IMGUI_SOURCE}" "${IMGUI_SOURCE}/backends")
  target_link_libraries(imgui PUBLIC SDL2::SDL2)
  if(WIN32)
    install(FILES "${IMGUI_SOURCE}/LICENSE.txt" DESTINATION licenses RENAME imgui.txt)
  endif()
elseif(NOT CMAKE_CROSSCOMPILING AND EXISTS "${imguibackends}/imgui_impl_sdlrenderer.cpp")
  find_package(PkgConfig)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(IMGUI IMPORTED_TARGET imgui)
  endif()
  if(IMGUI_FOUND)
    add_library(imgui STATIC "${imguibackends}/imgui_impl_sdl.cpp"
      "${imguibackends}/imgui_impl_sdlrenderer.cpp")
    target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_INCLUDE_DIRS}
      "${IMGUI_INCLUDEDIR}/backends")
    target_link_libraries(imgui PUBLIC PkgConfig::IMGUI SDL2::SDL2)
  endif()
endif()
if(TARGET imgui)
  target_compile_options(imgui PRIVATE -w) # the library's code, not ours
endif()
if(TARGET imgui AND EMSCRIPTEN)
  # Downloaded with the page: compiled for size, without the debugging windows nothing opens.
  target_compile_options(imgui PRIVATE -Os)
  target_compile_definitions(imgui PUBLIC IMGUI_DISABLE_METRICS_WINDOW)
endif()
