"""The build as a newcomer meets it: the program configures and builds without the test
libraries; an installed copy and the Debian package's copy run from an empty folder and find
their assets; the package declares its files and the libraries it needs.
Run as: test_install.py <figure binary> <repository root> <build folder>"""
import os
import re
import subprocess

import harness as h

BINARY, ROOT, REST = h.args()
BUILD = os.path.abspath(REST[0])
ASSETS = ["body.bmp", "head.bmp", "arm.bmp", "audio.wav"]


def run(argv, **kwargs):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600,
                          **kwargs)
    text = done.stdout.decode(errors="replace")
    assert done.returncode == 0, "%s failed:\n%s" % (" ".join(argv), text[-3000:])
    return text


def test_lean_build():
    # name, configure options, what configure must say, targets that must not exist
    cases = [
        ("test libraries missing",
         ["-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"],
         ["Skipping the unit tests: GoogleTest not found",
          "Skipping the benchmarks: Google Benchmark not found"],
         ["unit_tests", "event_tests", "frame_bench", "alloc_test"]),
        ("BUILD_TESTING off", ["-DBUILD_TESTING=OFF"], [],
         ["unit_tests", "soakshim", "framework", "minimal"]),
        ("FFmpeg's libraries missing",
         ["-DBUILD_TESTING=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON"],
         ["Skipping the render to video files: FFmpeg's libraries not found",
          "Skipping speech from text (--say): espeak-ng not found"], []),
    ]
    for name, options, said, absent in cases:
        with h.Scratch("figure-lean-") as scratch:
            out = run(["cmake", "-S", ROOT, "-B", scratch.path] + options)
            for line in said:
                assert line in out, "%s: configure did not say %r:\n%s" % (name, line, out)
            targets = run(["cmake", "--build", scratch.path, "--target", "help"])
            for target in absent:
                assert not re.search(r"\.\.\. %s$" % target, targets, re.M), \
                    "%s: target %s exists" % (name, target)
            run(["cmake", "--build", scratch.path, "-j2"])
            assert os.access(scratch.join("figure"), os.X_OK), name
            tests = run(["ctest", "--test-dir", scratch.path, "-N"])
            if "BUILD_TESTING=OFF" in options[0]:
                assert "Total Tests: 0" in tests, tests
            if "PkgConfig" in " ".join(options):
                done = subprocess.run([scratch.join("figure"), "--render", "out.mp4"],
                                      cwd=scratch.path, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
                assert done.returncode == 2 and b"--render is not in this build" in done.stderr, \
                    (done.returncode, done.stderr)
                assert not os.path.exists(scratch.join("out.mp4"))
                done = subprocess.run([scratch.join("figure"), "--cues", "--say", "hello"],
                                      cwd=scratch.path, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
                assert done.returncode == 2 and b"--say is not in this build" in done.stderr \
                    and b"libespeak-ng-dev" in done.stderr, (done.returncode, done.stderr)


def deb_tree(scratch):
    """The package's files unpacked into a folder, after checking what it declares."""
    run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B",
         scratch.path])
    debs = [f for f in os.listdir(scratch.path) if re.fullmatch(r"figure_[\d.]+_\w+\.deb", f)]
    assert len(debs) == 1, os.listdir(scratch.path)
    deb = scratch.join(debs[0])
    fields = {f: run(["dpkg-deb", "-f", deb, f]).strip()
              for f in ("Package", "Version", "Maintainer", "Description", "Depends")}
    assert fields["Package"] == "figure" and fields["Version"], fields
    assert fields["Maintainer"] and fields["Description"], fields
    assert re.search(r"(^|, )libsdl2-2\.0-0( |,|$)", fields["Depends"]), fields["Depends"]
    assert re.search(r"(^|, )libc6( |,|$)", fields["Depends"]), fields["Depends"]
    # The render links FFmpeg's libraries, whose runtime packages come through shlibdeps.
    for library in ("libavformat59", "libavcodec59", "libswscale6", "libswresample4"):
        assert re.search(r"(^|, )%s( |,|$)" % library, fields["Depends"]), fields["Depends"]
    listing = run(["dpkg-deb", "-c", deb])
    files = sorted(line.split()[-1] for line in listing.splitlines() if not line.endswith("/"))
    expected = ["./usr/bin/figure"] + ["./usr/share/figure/resources/" + a for a in ASSETS]
    assert files == sorted(expected), files
    root = scratch.join("root")
    run(["dpkg-deb", "-x", deb, root])
    return os.path.join(root, "usr")


def installed_tree(scratch):
    prefix = scratch.join("prefix")
    run(["cmake", "--install", BUILD, "--prefix", prefix])
    return prefix


def test_installed_copies_run_from_an_empty_folder():
    for name, make in (("cmake --install", installed_tree), ("Debian package", deb_tree)):
        with h.Scratch("figure-install-") as scratch:
            prefix = make(scratch)
            for asset in ASSETS:
                path = os.path.join(prefix, "share", "figure", "resources", asset)
                with open(path, "rb") as f, open(os.path.join(ROOT, "resources", asset),
                                                 "rb") as g:
                    assert f.read() == g.read(), "%s: %s differs" % (name, asset)
            empty = scratch.join("empty")
            os.makedirs(empty)
            program = h.Program(os.path.join(prefix, "bin", "figure"), empty, scratch,
                                display=X.display)
            try:
                program.run_for(0.5)
                status = program.quit_with_escape()
            finally:
                program.close()
            assert status == 0, "%s: status %s, stderr %r" % (name, status, program.stderr())
            h.frame_numbers(program.stdout())


if __name__ == "__main__":
    with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
        h.run_tests([test_lean_build, test_installed_copies_run_from_an_empty_folder])
