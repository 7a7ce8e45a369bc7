#!/usr/bin/env bash
# The web page's tests in headless Chromium (tests/web/): builds the page, its record build,
# which runs the program through the record's shim, and a page with assets of its own, then
# runs the tests. The record build must reproduce the pinned records of tests/golden/, which the
# desktop build reproduces in ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh browser
# playwright-core comes from npm; Debian's npm only where the machine has none of its own.
command -v npm >/dev/null || tools/deps.sh npm
tools/web.sh >/dev/null
tools/web.sh build-web-cache/record -DWEB_RECORD=ON >/dev/null
# A figure of one's own (tools/web.sh --resources): the usual assets, the head's red and blue
# swapped.
own=build-web-cache/own-resources
mkdir -p "$own"
cp resources/body.bmp resources/arm.bmp resources/audio.wav "$own/"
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

cd tests/web
npm ci --no-audit --no-fund --loglevel=error
npm test --silent
