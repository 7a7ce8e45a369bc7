#!/usr/bin/env bash
# The web page's tests in headless Chromium (tests/web/): builds the page, its record build,
# which runs the program through the record's shim, a page with assets of its own and one with
# a figure file's figure, then runs the tests. The record build must reproduce the pinned records of tests/golden/, which the
# desktop build reproduces in ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh browser
# playwright-core comes from npm; Debian's npm only where the machine has none of its own.
command -v npm >/dev/null || tools/deps.sh npm
tools/web.sh >/dev/null
tools/web.sh build-web-cache/record -DWEB_RECORD=ON >/dev/null
# A figure of one's own (tools/web.sh --resources): the usual assets, the head's red and blue
# swapped, and the arm as a PNG with its white transparent.
own=build-web-cache/own-resources
rm -rf "$own"
mkdir -p "$own"
cp resources/body.bmp resources/audio.wav "$own/"
python3 - resources/arm.bmp "$own/arm.png" <<'EOF'
import struct, sys
sys.path.insert(0, "tests/e2e")
from harness import png
image = open(sys.argv[1], "rb").read()
assert image[28] == 24 and image[30] == 0, "a 24-bit BMP without compression"
start = int.from_bytes(image[10:14], "little")
w, h = struct.unpack("<ii", image[18:26])
stride = (3 * w + 3) // 4 * 4
rows = []
for y in range(h - 1, -1, -1):  # the BMP's rows go bottom-up
    bgr = image[start + y * stride:start + y * stride + 3 * w]
    rows.append(b"".join(bytes((bgr[i + 2], bgr[i + 1], bgr[i],
                                0 if bgr[i:i + 3] == b"\xff\xff\xff" else 255))
                         for i in range(0, 3 * w, 3)))
open(sys.argv[2], "wb").write(png(w, h, rows))
EOF
python3 - resources/head.bmp "$own/head.bmp" <<'EOF'
import sys
image = bytearray(open(sys.argv[1], "rb").read())
assert image[28] == 24 and image[30] == 0, "a 24-bit BMP without compression"
start = int.from_bytes(image[10:14], "little")  # rows of 128 pixels need no padding
for i in range(start, len(image) - 2, 3):
    image[i], image[i + 2] = image[i + 2], image[i]
open(sys.argv[2], "wb").write(image)
EOF
tools/web.sh --resources "$own" build-web-cache/own >/dev/null
# A figure from a figure file: the fox of examples/, with its tail and ears on springs.
tools/web.sh --resources examples/fox build-web-cache/fox >/dev/null

cd tests/web
npm ci --no-audit --no-fund --loglevel=error
npm test --silent
