# The Windows build (tools/windows.sh, with windows/toolchain.cmake): figure.exe of the GUI
# subsystem, linked statically, with the figure's head as its icon and version information; the
# zip users unpack (cpack -G ZIP); and the record build the wine tests run (target recordfigure).
enable_language(C RC)

# sin and cos of musl, from Debian's source package: the page's C library computes with the same
# code, which gives every pinned frame. mingw-w64's own (x87 fsin, linked into the program) and
# the C runtime's rand would move the figure; src/glibcrand.cpp gives glibc's rand sequence.
set(MUSL_SOURCE "" CACHE PATH "musl's source tree (tools/windows.sh fetches it)")
if(NOT EXISTS "${MUSL_SOURCE}/src/math/sin.c")
  message(FATAL_ERROR "MUSL_SOURCE must name musl's source tree: tools/windows.sh fetches it")
endif()
# musl's private header for its maths asks for <endian.h>, which mingw-w64 does not have.
file(WRITE "${PROJECT_BINARY_DIR}/musl/endian.h"
  "#define __LITTLE_ENDIAN 1234\n#define __BIG_ENDIAN 4321\n#define __BYTE_ORDER __LITTLE_ENDIAN\n")
add_library(msunmath OBJECT "${MUSL_SOURCE}/src/math/sin.c" "${MUSL_SOURCE}/src/math/cos.c"
  "${MUSL_SOURCE}/src/math/__sin.c" "${MUSL_SOURCE}/src/math/__cos.c"
  "${MUSL_SOURCE}/src/math/__rem_pio2.c" "${MUSL_SOURCE}/src/math/__rem_pio2_large.c")
target_include_directories(msunmath PRIVATE "${PROJECT_BINARY_DIR}/musl"
  "${MUSL_SOURCE}/src/internal" "${MUSL_SOURCE}/arch/generic")
# As musl builds them; its internal functions are not hidden in a program.
target_compile_options(msunmath PRIVATE -std=c99 -frounding-math -fexcess-precision=standard -w)
target_compile_definitions(msunmath PRIVATE hidden=)

target_sources(figurecore PRIVATE src/console.cpp)

# The icon: the head's sprite, white transparent, at the sizes Windows shows.
set(icon "${PROJECT_BINARY_DIR}/figure.ico")
add_custom_command(OUTPUT "${icon}"
  COMMAND convert "${PROJECT_SOURCE_DIR}/resources/head.bmp" -transparent white
          -define icon:auto-resize=128,64,48,32,16 "${icon}"
  DEPENDS "${PROJECT_SOURCE_DIR}/resources/head.bmp" VERBATIM)
configure_file("${CMAKE_CURRENT_LIST_DIR}/figure.rc.in" "${PROJECT_BINARY_DIR}/figure.rc" @ONLY)
set_source_files_properties("${PROJECT_BINARY_DIR}/figure.rc" PROPERTIES OBJECT_DEPENDS "${icon}")

# What makes a program of the figure on Windows: no console window of its own (-mwindows, with
# SDL's WinMain), only Windows' own DLLs, glibc's rand and musl's sin and cos.
function(windowsprogram target)
  target_sources(${target} PRIVATE src/glibcrand.cpp $<TARGET_OBJECTS:msunmath>
                 "${PROJECT_BINARY_DIR}/figure.rc")
  target_link_libraries(${target} PRIVATE SDL2::SDL2main)
  target_link_options(${target} PRIVATE -mwindows -static -static-libgcc -static-libstdc++)
endfunction()
windowsprogram(figure)

# The zip: a folder with figure.exe, resources/, README.txt and the licences.
install(FILES windows/README.txt LICENSE DESTINATION .)
# SDL installs its licence beside its library (PREFIX/lib/cmake/SDL2 holds SDL2_DIR).
get_filename_component(sdlprefix "${SDL2_DIR}/../../.." ABSOLUTE)
install(FILES "${sdlprefix}/share/licenses/SDL2/LICENSE.txt" DESTINATION licenses
        RENAME SDL2.txt)
install(FILES "${MUSL_SOURCE}/COPYRIGHT" DESTINATION licenses RENAME musl.txt)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licenses
        RENAME mingw-w64.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGING_INSTALL_PREFIX "")
set(CPACK_PACKAGE_FILE_NAME "figure-${PROJECT_VERSION}-windows-x64")
set(CPACK_STRIP_FILES ON)

# The record build: the same program with the record's shim (tests/shim/shim.cpp), the program's
# SDL calls renamed at compile time as in the page's record build.
include("${PROJECT_SOURCE_DIR}/tests/shim/renamed.cmake")
# It takes the core's sources, libraries, definitions and header folders as they are.
get_target_property(core figurecore SOURCES)
get_target_property(corelibraries figurecore LINK_LIBRARIES)
get_target_property(coredefinitions figurecore COMPILE_DEFINITIONS)
get_target_property(coreincludes figurecore INCLUDE_DIRECTORIES)
add_library(recordcore STATIC EXCLUDE_FROM_ALL ${core})
target_include_directories(recordcore PUBLIC src)
target_include_directories(recordcore SYSTEM PRIVATE ${coreincludes})
target_link_libraries(recordcore PUBLIC ${corelibraries})
target_compile_definitions(recordcore PUBLIC ${SHIM_RENAMES})
if(coredefinitions)
  target_compile_definitions(recordcore PUBLIC ${coredefinitions})
endif()
add_library(recordshim STATIC EXCLUDE_FROM_ALL "${shim}")
target_include_directories(recordshim PRIVATE src)
target_link_libraries(recordshim PRIVATE SDL2::SDL2)
add_executable(recordfigure EXCLUDE_FROM_ALL src/main.cpp src/command.cpp)
target_link_libraries(recordfigure PRIVATE recordcore recordshim)
windowsprogram(recordfigure)

# The maths probe of the wine test: the Windows build's values, to compare with Linux's.
add_executable(mathprobe EXCLUDE_FROM_ALL tests/wine/mathprobe.cpp)
target_link_libraries(mathprobe PRIVATE figurecore)
windowsprogram(mathprobe)
