#!/usr/bin/env python3
# SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
"""The install tree, as `cmake --install` lays it out under a prefix inside DESTDIR.

Installs the build tree into a fresh DESTDIR with prefix /usr, then checks that the whole program
is there, that no installed file names the build tree (binaries reach their libraries through
paths relative to themselves; in a sanitized build the binaries' checks name the sources they
were compiled from, generated ones of the build tree among them, so there only the binaries'
search paths and the other files are read; scripts/build-deb.sh reads a release package whole), that the installed program's release self-check passes
with the installed resource root, and that its window starts on a display.

usage: install_tree_check.py [--sanitized] BUILD_TREE FIRST_START_CHECK   (under xvfb-run)
"""

import json
import os
import subprocess
import sys
import tempfile

PREFIX = "usr"
EXPECTED = [
    "bin/vesk-studio",
    "bin/vesk-studio-thumbnailer",
    "bin/vesk-prn-info",
    "lib/vesk-studio/libvesk_studio_app.so",
    "lib/vesk-studio/libvesk_channel.so",
    "lib/vesk-studio/libvesk_rip_ffi.so",
    "share/vesk-studio/config/catalog.toml",
    "share/vesk-studio/config/inks.toml",
    "share/vesk-studio/config/icc/vesk-film-cmyk.icc",
    "share/doc/vesk-studio/THIRD_PARTY_NOTICES.md",
    "share/applications/vesk-studio.desktop",
    "share/mime/packages/vesk-studio.xml",
    "share/thumbnailers/vesk-studio.thumbnailer",
] + ["share/icons/hicolor/%dx%d/apps/vesk-studio.png" % (size, size)
     for size in (16, 22, 24, 32, 48, 64, 128, 256, 512)]
RUNPATHS = {
    "bin/vesk-studio": "$ORIGIN/../lib/vesk-studio:$ORIGIN/../lib",
    "lib/vesk-studio/libvesk_studio_app.so": "$ORIGIN",
}


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def is_elf(path):
    with open(path, "rb") as file:
        return file.read(4) == b"\x7fELF"


def runpath(path):
    dynamic = run(["readelf", "-d", path]).stdout
    for line in dynamic.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            return line.split("[", 1)[1].rstrip("]")
    return None


def check(root, build, first_start_check, sanitized):
    tree = os.path.join(root, PREFIX)
    missing = [path for path in EXPECTED if not os.path.isfile(os.path.join(tree, path))]
    if missing:
        return "not installed: " + ", ".join(missing)

    for path, expected in RUNPATHS.items():
        found = runpath(os.path.join(tree, path))
        if found != expected:
            return "%s has the search path %r, not %r" % (path, found, expected)
    build_path = os.path.realpath(build).encode()
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            if is_elf(path):
                found = runpath(path)
                if found and any(not part.startswith("$ORIGIN") for part in found.split(":")):
                    return "%s searches %r" % (os.path.relpath(path, tree), found)
                if sanitized:
                    continue
            with open(path, "rb") as file:
                content = file.read()
            if build_path in content:
                return "%s names %s" % (os.path.relpath(path, tree), build_path.decode())

    with tempfile.TemporaryDirectory(prefix="vesk-install-home-") as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_STATE_HOME=os.path.join(home, "state"))
        env.pop("LD_LIBRARY_PATH", None)
        verify = run([os.path.join(tree, "bin/vesk-studio"), "--verify-release-abi=-"],
                     env=env, cwd=home, timeout=600)
    reports = [line.split("=", 1)[1] for line in verify.stdout.splitlines()
               if line.startswith("VESK_RELEASE_ABI_REPORT=")]
    if verify.returncode != 0 or len(reports) != 1:
        return "the self-check ended with %d:\n%s%s" % (verify.returncode, verify.stdout,
                                                         verify.stderr[-4000:])
    report = json.loads(reports[0])
    resource_root = os.path.join(tree, "share/vesk-studio/config")
    if report.get("ok") is not True or report.get("resourceRoot") != resource_root:
        return "the self-check reported %s" % json.dumps(report)

    started = run([sys.executable, first_start_check, os.path.join(tree, "bin/vesk-studio")],
                  timeout=900)
    if started.returncode != 0:
        return "the installed window did not start:\n" + started.stderr[-6000:]
    return None


def main(argv):
    sanitized = argv[1:2] == ["--sanitized"]
    if sanitized:
        argv = argv[:1] + argv[2:]
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, first_start_check = argv[1:]
    with tempfile.TemporaryDirectory(prefix="vesk-install-") as root:
        installed = run(["cmake", "--install", build, "--prefix", "/" + PREFIX, "--strip"],
                        env=dict(os.environ, DESTDIR=root))
        if installed.returncode != 0:
            print("cmake --install failed:\n" + installed.stdout + installed.stderr,
                  file=sys.stderr)
            return 1
        failure = check(root, build, first_start_check, sanitized)
    if failure:
        print(failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
