#!/usr/bin/env bash
# The web page's tests in headless Chromium (tests/web/): builds the page, the driven page of the
# agreement test and the driven desktop program it is compared with, then runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build
tools/web.sh >/dev/null
tools/web.sh build-web-cache/driven -DWEB_DRIVEN=ON >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target figure_driven -j2 >/dev/null

cd tests/web
npm ci --no-audit --no-fund --loglevel=error
FIGURE_DRIVEN="$PWD/../../build/tests/web/figure_driven" npm test --silent
