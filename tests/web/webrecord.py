"""The record test's desktop side for the browser (record.test.js), from tests/golden/record.py:

    webrecord.py clip PATH                       writes the voice clip of the record runs
    webrecord.py compare NAME CALLS OUT STATUS   merges a page's calls and output as a desktop
                                                 run's are, and compares them with NAME.record
"""
import os
import sys

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")
sys.path.insert(0, GOLDEN)
import record  # noqa: E402


def main():
    if sys.argv[1] == "clip":
        record.voice_clip(sys.argv[2])
        return 0
    name, calls, out, status = sys.argv[2:6]
    with open(calls) as f, open(out, "rb") as o:
        actual = record.merge(f.read().splitlines(), o.read(), int(status))
    with open(os.path.join(GOLDEN, name + ".record")) as f:
        expected = f.read().splitlines()
    if actual == expected:
        print("ok   %s (%d lines)" % (name, len(actual)))
        return 0
    print("FAIL " + record.first_difference(name, expected, actual))
    return 1


if __name__ == "__main__":
    sys.exit(main())
