#!/usr/bin/env bash
# Builds the program as a web page into build-web/: index.html with its .js, .wasm and .data.
# Installs what is missing. SDL is built for the web once, from Debian's source package, and
# kept with the program's build tree in build-web-cache/, with the sources of kissfft and Dear
# ImGui that the program's build compiles in.
# Usage: tools/web.sh [--resources DIR] [site folder (default build-web)] [CMake options...]
#   --resources DIR  pack DIR's images body, head and arm (each .png or .bmp), or its
#                    figure.json and the images beside it, audio.wav and the images of its
#                    expressions/ instead of resources/
# Serve the folder over HTTP, for example: python3 -m http.server --directory build-web
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
assets="$root/resources"
case "${1:-}" in
--resources) [ $# -ge 2 ] || { echo "tools/web.sh: --resources needs a folder" >&2; exit 2; }
             assets="$(realpath -m "$2")"; shift 2 ;;
--resources=*) assets="$(realpath -m "${1#--resources=}")"; shift ;;
esac
# Before anything is built: a page without its figure would only fail in the browser. A folder
# with a figure file holds what the file names; without a voice it speaks with resources/'s.
if [ -f "$assets/figure.json" ]; then
    [ -f "$assets/audio.wav" ] || echo "tools/web.sh: $assets holds no audio.wav: the page" \
        "speaks with resources/audio.wav" >&2
else
    for asset in body head arm audio.wav; do
        [ -f "$assets/$asset" ] || [ -f "$assets/$asset.png" ] || [ -f "$assets/$asset.bmp" ] || {
            echo "tools/web.sh: $assets holds no $asset: the folder must hold a figure.json, or" \
                 "the images body, head and arm (each .png or .bmp) and audio.wav" >&2
            exit 1
        }
    done
fi
cd "$root"
site="$(realpath -m "${1:-build-web}")"
shift || true
cache="$root/build-web-cache"

tools/deps.sh web
source tools/debsource.sh
export EMSDK_PYTHON=/usr/bin/python3
# emcc's JavaScript tools load Debian's node modules, also under a node that is not Debian's.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

emversion="$(emcc -dumpversion)"
sdlversion=2.26.5
sdl="$cache/sdl-$sdlversion-emcc-$emversion"

# SDL's configure runs about 150 compile checks, minutes on two cores; their results for this
# emcc are kept in web/sdlchecks.cmake and cut it to a second.
buildsdl() {
    local work="$cache/sdl-work"
    rm -rf "$work" "$sdl"
    debsource libsdl2 "$sdlversion" "$work"
    local checks=()
    if head -n1 web/sdlchecks.cmake | grep -qx "# SDL $sdlversion, emcc $emversion"; then
        checks=(-C "$root/web/sdlchecks.cmake")
    fi
    emcmake cmake "${checks[@]}" -S "$work/src/SDL2-$sdlversion" -B "$work/build" \
        -DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DCMAKE_INSTALL_PREFIX="$sdl" >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log" >&2; exit 1; }
    cmake --build "$work/build" -j2 >"$work/build.log" || { tail -n 40 "$work/build.log" >&2; exit 1; }
    cmake --install "$work/build" >/dev/null
    rm -rf "$work"
}

[ -f "$sdl/lib/libSDL2.a" ] || buildsdl
kissfft="$(kissfftsource "$cache")"
imgui="$(imguisource "$cache")"

build="$cache/program-$(basename "$site")"
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSDL2_DIR="$sdl/lib/cmake/SDL2" -DKISSFFT_SOURCE="$kissfft" -DIMGUI_SOURCE="$imgui" -DWEB_SITE="$site" -DWEB_RESOURCES="$assets" "$@" >/dev/null \
    2> >(grep -v '^configure: ' >&2)
cmake --build "$build" --target figure -j2
ls -l "$site"/index.*
