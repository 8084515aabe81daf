#!/usr/bin/env python3
"""Checks that the open-source notices name the Debian package of every shared library the
product's programs and libraries link directly.

Usage: check_notice_coverage.py --binaries FILE [FILE ...] --packages PKG [PKG ...]

Libraries of the build itself and the sanitizers' runtimes (test builds only) are skipped.
Prints each library whose package the notices miss and exits 1 then; 0 when all are covered.
"""

import argparse
import os
import re
import subprocess
import sys

SKIPPED = re.compile(r"^(libvesk_.*|libasan\.so.*|libubsan\.so.*|linux-vdso\.so.*)$")


def needed(binary):
    output = subprocess.run(["readelf", "-d", binary], check=True, capture_output=True,
                            text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", output)


def resolved(binary):
    """Library name to the file the loader would use for it."""
    output = subprocess.run(["ldd", binary], check=True, capture_output=True, text=True).stdout
    paths = {}
    for line in output.splitlines():
        match = re.match(r"\s*(\S+) => (/\S+)", line)
        if match:
            paths[match.group(1)] = os.path.realpath(match.group(2))
        # The dynamic loader is listed by its path alone.
        match = re.match(r"\s*(/\S+) \(0x", line)
        if match:
            paths.setdefault(os.path.basename(match.group(1)), os.path.realpath(match.group(1)))
    return paths


def packages_of(paths):
    """The package that owns each file, asked by file name in one go (dpkg reads its whole
    database for each call), since /lib and /usr/lib are one folder."""
    patterns = sorted({"*/" + os.path.basename(path) for path in paths})
    result = subprocess.run(["dpkg", "-S", *patterns], capture_output=True, text=True)
    owners = {}
    for line in result.stdout.splitlines():
        packages, _, owned = line.partition(": ")
        for package in packages.split(", "):
            owners.setdefault(os.path.realpath(owned.strip()), package.split(":")[0])
    return owners


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--binaries", nargs="+", required=True)
    parser.add_argument("--packages", nargs="+", required=True)
    args = parser.parse_args(argv)
    listed = set(args.packages)
    links = []
    for binary in args.binaries:
        paths = resolved(binary)
        links += [(f"{os.path.basename(binary)} links", library, paths.get(library))
                  for library in needed(binary) if not SKIPPED.match(library)]
    owners = packages_of([path for _, _, path in links if path])
    missing = []
    for who, library, path in links:
        package = owners.get(path)
        if package not in listed:
            missing.append(f"{who} {library} ({path or 'not found'}) from "
                           f"{package or 'no known package'}")
    for line in missing:
        print(f"not in the open-source notices: {line}")
    if missing:
        print("add the package to app/features/about/notice_packages.cmake")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
