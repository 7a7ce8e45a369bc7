#!/usr/bin/env bash
# Builds the program for 64-bit Windows with mingw-w64 and packs it into
# build-win/figure-VERSION-windows-x64.zip: figure.exe, resources/, README.txt and the licences.
# Installs what is missing. SDL is built for mingw-w64 once, from Debian's source package, into
# the git-ignored build-win-cache/; so are the part of musl's maths the program uses and Dear
# ImGui's source for the settings window.
# Usage: tools/windows.sh [CMake options for the program...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cache="$root/build-win-cache"
build="$root/build-win"

tools/deps.sh windows
source tools/debsource.sh

sdlversion=2.26.5
gccversion="$(x86_64-w64-mingw32-g++-posix -dumpversion)"
sdl="$cache/sdl-$sdlversion-mingw-$gccversion"

buildsdl() {
    local work="$cache/sdl-work"
    rm -rf "$work" "$sdl"
    debsource libsdl2 "$sdlversion" "$work"
    cmake -S "$work/src/SDL2-$sdlversion" -B "$work/build" \
        -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DCMAKE_INSTALL_PREFIX="$sdl" \
        >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
    cmake --build "$work/build" -j2 >"$work/build.log" || { tail -n 40 "$work/build.log" >&2; exit 1; }
    cmake --install "$work/build" >/dev/null
    rm -rf "$work"
}

[ -f "$sdl/lib/libSDL2.a" ] || buildsdl
# Only the source of musl is kept: the program's build compiles the few files it takes from it.
musl="$(sourcefolder musl 1.2.3 "$cache" src/math/sin.c)"
kissfft="$(kissfftsource "$cache")"
imgui="$(imguisource "$cache")"

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSDL2_DIR="$sdl/lib/cmake/SDL2" \
    -DMUSL_SOURCE="$musl" -DIMGUI_SOURCE="$imgui" -DKISSFFT_SOURCE="$kissfft" "$@" >/dev/null
cmake --build "$build" --target figure -j2
(cd "$build" && cpack -G ZIP >/dev/null)
ls -l "$build"/figure-*-windows-x64.zip
