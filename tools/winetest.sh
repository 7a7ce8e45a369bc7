#!/usr/bin/env bash
# The Windows zip's tests under wine 8 in a private X server (tests/wine/): builds the zip, the
# record build, which runs the program through the record's shim, and the maths probe, for
# Windows and for Linux, then runs the tests. The record build must reproduce the pinned records
# of tests/golden/, as the Linux build does in ctest, and the probe Linux's values.
# The wine prefix (about 700 MB) is made once, in the git-ignored build-win-cache/.
# Usage: tools/winetest.sh [names of tests to run alone, such as test_control_server]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh wine
tools/deps.sh build
tools/windows.sh >/dev/null
cmake --build build-win --target recordfigure mathprobe -j2 >/dev/null
# The maths probe on Linux, whose values the Windows build must reproduce.
cmake -S . -B build-win-cache/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win-cache/linux --target mathprobe -j2 >/dev/null

export WINEPREFIX="$PWD/build-win-cache/wine" WINEARCH=win64 WINEDEBUG=-all
# No prompts to install Mono and Gecko, which the program does not use.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
# Debian's interpreter, whose python3-websockets the control server's test uses as a client.
/usr/bin/python3 tests/wine/test_wine.py build-win build-win-cache/linux/tests/wine/mathprobe . "$@"
