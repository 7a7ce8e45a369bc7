#!/usr/bin/env bash
# Installs what the program needs, builds it and runs it from the repository root; options are
# passed on to it (tools/demo.sh --voice my.wav). Without a display it records the figure in a
# private X server instead and says where the recording is. With --render it makes the video
# (tools/demo.sh --render hello.mp4, written in the repository's folder).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target figure -j"$(nproc)"
# A render needs no display: it runs as it is, wherever the user is. figure --render starts
# figure-render, built where FFmpeg's libraries are (otherwise figure says what is missing).
for arg in "$@"; do
    case "$arg" in
    --render | --render=*)
        if cmake --build build --target help | grep '^\.\.\. figure-render$' >/dev/null; then
            cmake --build build --target figure-render -j"$(nproc)"
        fi
        exec ./build/figure "$@"
        ;;
    esac
done
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/figure "$@"
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): recording the figure instead."
tools/deps.sh record
python3 tools/demogif.py build/figure build/demo.gif "$@"
echo "To see the window live, run tools/demo.sh in a desktop session, or on a machine with X:"
echo "  DISPLAY=:0 ./build/figure"
