#!/usr/bin/env bash
# Installs the Debian packages this project needs that are not installed yet.
# Usage: tools/deps.sh build|record|test|web|windows|wine|browser|npm|lipsync|drawings
#   build   what the program needs to build and run (FFmpeg's libraries for the render, Dear
#           ImGui for the settings window, Boost.Beast and nlohmann-json for the control server,
#           kissfft for the lip-sync, espeak-ng for --say, libzip and pugixml for --import,
#           Xlib for the hotkeys)
#   record  a private X server and ImageMagick, to record the figure where there is no display
#   test    everything the tests, benchmarks and packaging need (ffmpeg's tools read renders)
#   web     emscripten for the web page (tools/web.sh), which builds SDL from Debian's source
#   windows mingw-w64 (posix threads) and ImageMagick for the Windows zip (tools/windows.sh)
#   wine    wine 8 for the Windows tests (tools/winetest.sh)
#   browser Chromium for the browser tests (tools/webtest.sh)
#   npm     Debian's npm, for a machine whose Node.js came without one
#   drawings krita (under a private X server) and ImageMagick, to make the drawings the import's
#           tests read again (tools/drawings.sh)
#   lipsync the lip-sync's training and evaluation (bench/lipsync): festival's voices, sox, numpy
set -euo pipefail

build=(cmake make g++ pkg-config libsdl2-dev libx11-dev libstb-dev libimgui-dev
       libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
       libboost-dev nlohmann-json3-dev libkissfft-dev libespeak-ng-dev libzip-dev
       libpugixml-dev)
record=(python3 xvfb xauth xdotool imagemagick libgl1-mesa-dri)
test=("${build[@]}" "${record[@]}" libgtest-dev libbenchmark-dev x11-utils clang
      libclang-rt-14-dev valgrind dpkg-dev file ffmpeg time python3-websockets)
web=(cmake make python3 emscripten libstb-dev nlohmann-json3-dev)
# The posix variant by name: the meta-package would make the win32 threads the default.
windows=(cmake make g++-mingw-w64-x86-64-posix imagemagick libstb-dev libboost-dev
         nlohmann-json3-dev)
wine=(wine wine64 python3 python3-websockets xvfb xauth xdotool imagemagick libgl1-mesa-dri)
browser=(chromium)
npm=(npm)
drawings=(krita xvfb xauth imagemagick zip)
lipsync=("${build[@]}" festival festvox-kallpc16k festvox-us-slt-hts festvox-czech-dita
         festvox-czech-krb festvox-czech-machac festvox-czech-ph festvox-ru sox python3-numpy)

case "${1:-}" in
build) wanted=("${build[@]}") ;;
record) wanted=("${record[@]}") ;;
test) wanted=("${test[@]}") ;;
web) wanted=("${web[@]}") ;;
windows) wanted=("${windows[@]}") ;;
wine) wanted=("${wine[@]}") ;;
browser) wanted=("${browser[@]}") ;;
npm) wanted=("${npm[@]}") ;;
lipsync) wanted=("${lipsync[@]}") ;;
drawings) wanted=("${drawings[@]}") ;;
*) echo "usage: $0 build|record|test|web|windows|wine|browser|npm|lipsync|drawings" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
