#!/usr/bin/env bash
# Rewrites the pinned records in tests/golden/ from the program as it is now. Run it only after
# a change that is meant to alter what the program draws, plays or prints, then read the diff
# of the records before committing them with the change.
# Usage: tools/record.sh [script name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target figure shim
python3 tests/golden/record.py build/figure build/tests/shim/libshim.so . --update "$@"
git --no-pager diff --stat -- tests/golden
