#!/usr/bin/env bash
# The web page's tests in headless Chromium (tests/web/): builds the page and its record build,
# which runs the program through the record's shim, then runs the tests. The record build must
# reproduce the pinned records of tests/golden/, which the desktop build reproduces in ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh browser
# playwright-core comes from npm; Debian's npm only where the machine has none of its own.
command -v npm >/dev/null || tools/deps.sh npm
tools/web.sh >/dev/null
tools/web.sh build-web-cache/record -DWEB_RECORD=ON >/dev/null

cd tests/web
npm ci --no-audit --no-fund --loglevel=error
npm test --silent
