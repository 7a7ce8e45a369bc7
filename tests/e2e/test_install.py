"""The build as a newcomer meets it: the program configures and builds without the test
libraries; an installed copy and the Debian packages' copy run from an empty folder, find their
assets and render through figure-render; the window program links no FFmpeg library; the
packages declare their files and the libraries they need.
Run as: test_install.py <figure binary> <repository root> <build folder>"""
import os
import re
import subprocess

import harness as h

BINARY, ROOT, REST = h.args()
BUILD = os.path.abspath(REST[0])
ASSETS = ["body.bmp", "head.bmp", "arm.bmp", "audio.wav", "expressions/blush/head.bmp",
          "expressions/surprised/head.bmp"]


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
        ("FFmpeg's libraries and Dear ImGui missing",
         ["-DBUILD_TESTING=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON"],
         ["Skipping the render to video files: FFmpeg's libraries not found",
          "Skipping the settings window: Dear ImGui not found",
          "Skipping speech from text (--say): espeak-ng not found",
          "Skipping the import of layered drawings (--import)"], ["figure-render", "imgui"]),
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
                assert done.stderr.count(b"\n") == 1, done.stderr
                assert not os.path.exists(scratch.join("out.mp4"))
                done = subprocess.run([scratch.join("figure"), "--cues", "--say", "hello"],
                                      cwd=scratch.path, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
                assert done.returncode == 2 and b"--say is not in this build" in done.stderr \
                    and b"libespeak-ng-dev" in done.stderr, (done.returncode, done.stderr)
                done = subprocess.run([scratch.join("figure"), "--import", "a.ora", "out"],
                                      cwd=scratch.path, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
                assert done.returncode == 2 and done.stderr.startswith(
                    b"figure: --import is not in this build") and \
                    done.stderr.count(b"\n") == 1, (done.returncode, done.stderr)
                assert not os.path.exists(scratch.join("out"))


FFMPEG = ("libavformat59", "libavcodec59", "libswscale6", "libswresample4")


def depends(fields, package):
    return re.search(r"(^|, )%s( |,|$)" % re.escape(package), fields["Depends"])


# The example figures of the README, as the repository holds them.
EXAMPLES = sorted(os.path.relpath(os.path.join(d, f), ROOT)
                  for example in ("blob", "fox")
                  for d, _, names in os.walk(os.path.join(ROOT, "examples", example))
                  for f in names)


def deb_tree(scratch, packages=("figure", "figure-render")):
    """The packages' files unpacked into one folder, after checking what each declares."""
    run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B",
         scratch.path])
    debs = sorted(f for f in os.listdir(scratch.path) if f.endswith(".deb"))
    assert sorted(re.sub(r"_[\d.]+_\w+\.deb$", "", f) for f in debs) == ["figure", "figure-render"], \
        debs
    expected = {
        "figure": ["./usr/bin/figure"] + ["./usr/share/figure/resources/" + a for a in ASSETS]
        + ["./usr/share/figure/" + e for e in EXAMPLES],
        "figure-render": ["./usr/bin/figure-render"],
    }
    root = scratch.join("root")
    for deb in debs:
        deb = scratch.join(deb)
        fields = {f: run(["dpkg-deb", "-f", deb, f]).strip()
                  for f in ("Package", "Version", "Maintainer", "Description", "Depends")}
        name = fields["Package"]
        assert fields["Version"] and fields["Maintainer"] and fields["Description"], fields
        assert depends(fields, "libsdl2-2.0-0") and depends(fields, "libc6"), fields
        # The window program loads no encoder; the renderer's FFmpeg comes through shlibdeps.
        for library in FFMPEG:
            assert bool(depends(fields, library)) == (name == "figure-render"), fields
        if name == "figure-render":  # it draws with the figure package's assets
            assert depends(fields, "figure (= %s)" % fields["Version"]), fields
            assert "GNU GPL" in fields["Description"], fields
        listing = run(["dpkg-deb", "-c", deb])
        files = sorted(line.split()[-1] for line in listing.splitlines() if not line.endswith("/"))
        assert files == sorted(expected[name]), files
        if name in packages:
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
            figure = os.path.join(prefix, "bin", "figure")
            libraries = run(["ldd", figure])
            assert not re.search(r"lib(av|sw|hwy)", libraries), "%s: %s" % (name, libraries)
            done = subprocess.run([figure, "--render", "out.mp4", "--seconds", "0.5"], cwd=empty,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=300)
            assert done.returncode == 0, "%s: %r" % (name, done.stderr[-600:])
            assert b"15 frames" in done.stderr and os.listdir(empty) == ["out.mp4"], \
                "%s: %r, %r" % (name, done.stderr[-600:], os.listdir(empty))


def test_window_package_alone_says_what_to_install():
    with h.Scratch("figure-install-") as scratch:
        figure = os.path.join(deb_tree(scratch, packages=("figure",)), "bin", "figure")
        done = subprocess.run([figure, "--render", "out.mp4"], cwd=scratch.path,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        assert done.returncode == 2 and done.stderr.count(b"\n") == 1, done.stderr
        assert b"install the figure-render package" in done.stderr, done.stderr
        assert not os.path.exists(scratch.join("out.mp4"))


if __name__ == "__main__":
    with h.Scratch() as xdir, h.Xvfb(xdir.path) as X:
        h.run_tests([test_lean_build, test_installed_copies_run_from_an_empty_folder,
                     test_window_package_alone_says_what_to_install])
