#!/usr/bin/env bash
# Builds the program as a web page into build-web/: index.html with its .js, .wasm and .data.
# Installs what is missing. SDL is built for the web once, from Debian's source package, and
# kept with the program's build tree in build-web-cache/.
# Usage: tools/web.sh [--resources DIR] [site folder (default build-web)] [CMake options...]
#   --resources DIR  pack DIR's body.bmp, head.bmp, arm.bmp and audio.wav instead of resources/
# Serve the folder over HTTP, for example: python3 -m http.server --directory build-web
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
assets="$root/resources"
case "${1:-}" in
--resources) [ $# -ge 2 ] || { echo "tools/web.sh: --resources needs a folder" >&2; exit 2; }
             assets="$(realpath -m "$2")"; shift 2 ;;
--resources=*) assets="$(realpath -m "${1#--resources=}")"; shift ;;
esac
# Before anything is built: a page without its figure would only fail in the browser.
for asset in body.bmp head.bmp arm.bmp audio.wav; do
    [ -f "$assets/$asset" ] || {
        echo "tools/web.sh: $assets/$asset is missing: the folder must hold body.bmp, head.bmp," \
             "arm.bmp and audio.wav" >&2
        exit 1
    }
done
cd "$root"
site="$(realpath -m "${1:-build-web}")"
shift || true
cache="$root/build-web-cache"

tools/deps.sh web
export EMSDK_PYTHON=/usr/bin/python3
# emcc's JavaScript tools load Debian's node modules, also under a node that is not Debian's.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

emversion="$(emcc -dumpversion)"
sdlversion=2.26.5
sdl="$cache/sdl-$sdlversion-emcc-$emversion"

# The source comes through a private apt state with a deb-src line for the suite the machine
# already uses, so the machine's own apt configuration is left alone.
fetchsdl() {
    local state="$1/apt" uri suite
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts" "$1/src"
    # --no-release-info: from the configuration alone, also before the first apt-get update.
    read -r uri suite < <(apt-get indextargets --no-release-info \
        --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 'Component: main' | head -n1)
    [ -n "$uri" ] || { echo "no Debian source with a main component is configured" >&2; exit 1; }
    echo "deb-src $uri $suite main" >"$state/sources.list"
    local apt=(apt-get -qq -o "Dir::Etc::SourceList=$state/sources.list"
               -o "Dir::Etc::SourceParts=$state/parts" -o "Dir::State::Lists=$state/lists"
               -o "Dir::Cache=$state/cache" -o APT::Sandbox::User="$(id -un)")
    "${apt[@]}" update
    (cd "$1/src" && "${apt[@]}" source --download-only libsdl2)
    local tarball=("$1/src/libsdl2_$sdlversion"*.orig.tar.gz)
    [ -f "${tarball[0]}" ] || { echo "Debian's source of SDL is not $sdlversion" >&2; exit 1; }
    tar -xzf "${tarball[0]}" -C "$1/src"
}

# SDL's configure runs about 150 compile checks, minutes on two cores; their results for this
# emcc are kept in web/sdlchecks.cmake and cut it to a second.
buildsdl() {
    local work="$cache/sdl-work"
    rm -rf "$work" "$sdl"
    fetchsdl "$work"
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

build="$cache/program-$(basename "$site")"
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSDL2_DIR="$sdl/lib/cmake/SDL2" -DWEB_SITE="$site" -DWEB_RESOURCES="$assets" "$@" >/dev/null \
    2> >(grep -v '^configure: ' >&2)
cmake --build "$build" --target figure -j2
ls -l "$site"/index.*
