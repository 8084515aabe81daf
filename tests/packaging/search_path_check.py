#!/usr/bin/env python3
# SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
"""No built program or library carries an empty entry in its library search path.

The dynamic loader reads an empty RUNPATH or RPATH entry (a leading, doubled or trailing colon)
as the current folder: a program started in a folder holding a library named like one of its
dependencies would load it. Reads every ELF file below the build tree's bin/, lib/ and
tests/bin/ with readelf and names each offender with its search path.

usage: search_path_check.py BUILD_TREE
"""

import os
import subprocess
import sys


def is_elf(path):
    try:
        with open(path, "rb") as file:
            return file.read(4) == b"\x7fELF"
    except OSError:
        return False


def search_paths(path):
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines()
            if "(RUNPATH)" in line or "(RPATH)" in line]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[1]
    checked = 0
    offenders = []
    for top in ("bin", "lib", "tests/bin"):
        for folder, _, files in os.walk(os.path.join(build, top)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not is_elf(path):
                    continue
                checked += 1
                for found in search_paths(path):
                    if "" in found.split(":"):
                        offenders.append("%s: %r" % (os.path.relpath(path, build), found))
    if checked == 0:
        print("no built programs or libraries below " + build, file=sys.stderr)
        return 1
    if offenders:
        print("search paths with an empty entry (the current folder):\n  " +
              "\n  ".join(offenders), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
